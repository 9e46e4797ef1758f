// The emulator's fast paths against its plain event loop: two states, one with every fast
// path on and one with all of them off (pokey_fast_paths.h), each drawing on a fresh generator
// of its own, take the same register calls in any order and number, as the input gives them:
// AUDCTL, AUDF and AUDC, player timers of any length, buffers of any size and mixer, the
// buffer counter, InitPokey at any rate, each side with or without the channels' levels beside
// the mix (SetChannelLevels), as the input chooses. After every call of EmulatePokeys the two must
// agree on the result, every frame of the buffer, the levels where both write them, every counter
// and level of the state and the generator; the first difference stops the process with what
// differs. A call that runs longer than any call can (a watchdog on the process's CPU time) stops
// it too.
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pokey.h"
#include "pokey_fast_paths.h"
#include "pokey_state.h"
#include "song_random.h"

namespace {

// The calls an input may make, and the cycles all of them may run: enough for a few player
// calls at 50 Hz on long buffers, so that each input stays short.
constexpr int kMostCalls = 48;
constexpr int64_t kMostCycles = 1 << 17;
constexpr uint16_t kMostFrames = 1100;  // past the detached channels' limit of 1024
// The call that ends every input: some 50 frames, short beside the input's own calls, since it
// is the cost of an input that makes none.
constexpr int32_t kLastCall = 2048;

// Rates that front-ends play at, those whose sample intervals are shorter than a ramp, the
// limits of the sample clock and a few odd ones.
constexpr uint32_t kRates[] = {44100, 44100, 44100, 44100, 48000, 22050,  8000,    96000,
                               11025, 31400, 44336, 44337, 88200, 200000, 1773446, 1773447};

// Buffers around the sizes that change a path: the detached channels' limit, the four-frame
// writer's groups, a front-end's block, and the smallest.
constexpr uint16_t kFrames[] = {1, 2, 3, 4, 5, 7, 8, 9, 40, 97, 300, 576, 1023, 1024, 1025, 882};

// --- The watchdog. A call of EmulatePokeys that is still the same call at two ticks of the
// process's CPU-time timer has run for at least a tick, several times longer than the bounds
// above let any call run under the sanitizers: it does not return.
constexpr suseconds_t kTickMicroseconds = 500000;
std::atomic<uint32_t> calls_begun{0};
std::atomic<uint32_t> calls_ended{0};
std::atomic<uint32_t> call_at_last_tick{~0u};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the watchdog reads them in a signal");

void OnTick(int) {
  const uint32_t begun = calls_begun.load(std::memory_order_relaxed);
  if (begun != calls_ended.load(std::memory_order_relaxed) &&
      begun == call_at_last_tick.load(std::memory_order_relaxed)) {
    static const char kMessage[] = "pokey_paths_fuzz: a call of EmulatePokeys does not return\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    abort();
  }
  call_at_last_tick.store(begun, std::memory_order_relaxed);
}

void StartWatchdog() {
  struct sigaction action = {};
  action.sa_handler = OnTick;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGVTALRM, &action, nullptr);
  itimerval every = {};
  every.it_interval.tv_usec = kTickMicroseconds;
  every.it_value.tv_usec = kTickMicroseconds;
  setitimer(ITIMER_VIRTUAL, &every, nullptr);
}

// --- The input, read byte by byte; past its end every byte is 0.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
};

// One emulator, its generator and its buffer.
struct Side {
  explicit Side(uint32_t paths)
      : random(MakeSongRandom(RandomKind::kFresh)), pokey(NewPokeyState(&random)) {
    if (pokey == nullptr) abort();
    SetFastPaths(*pokey, paths);
  }
  ~Side() { DeletePokeyState(pokey); }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  SongRandom random;
  PokeyState* pokey;
  std::vector<uint8_t> buffer;
  bool with_levels = false;
  std::vector<uint32_t> levels;
};

[[noreturn]] void Differ(int call, const char* what, int index) {
  std::fprintf(stderr,
               "pokey_paths_fuzz: after call %d the fast paths and the plain loop differ in %s",
               call, what);
  if (index >= 0) std::fprintf(stderr, " [%d]", index);
  std::fprintf(stderr, "\n");
  abort();
}

template <typename T>
void Same(int call, const char* what, const T& fast, const T& plain, int index = -1) {
  if (!(fast == plain)) Differ(call, what, index);
}

void Compare(int call, const Side& fast, const Side& plain, uint8_t fast_result,
             uint8_t plain_result) {
  const PokeyState& a = *fast.pokey;
  const PokeyState& b = *plain.pokey;
  Same(call, "the result", fast_result, plain_result);
  Same(call, "BufferCounter", a.BufferCounter, b.BufferCounter);
  if (fast.buffer != plain.buffer) {
    size_t at = 0;
    while (fast.buffer[at] == plain.buffer[at]) ++at;
    Differ(call, "the buffer's byte", static_cast<int>(at));
  }
  if (fast.with_levels && plain.with_levels && fast.levels != plain.levels) {
    size_t at = 0;
    while (fast.levels[at] == plain.levels[at]) ++at;
    Differ(call, "the channels' levels", static_cast<int>(at));
  }
  Same(call, "CyclesCounter", a.CyclesCounter, b.CyclesCounter);
  Same(call, "FreqCounterPlayer", a.FreqCounterPlayer, b.FreqCounterPlayer);
  Same(call, "FreqCounterPlayerAdd", a.FreqCounterPlayerAdd, b.FreqCounterPlayerAdd);
  for (int k = 0; k < kMaxPokeys; ++k) {
    Same(call, "Poly4Counter", a.Poly4Counter[k], b.Poly4Counter[k], k);
    Same(call, "Poly5Counter", a.Poly5Counter[k], b.Poly5Counter[k], k);
    Same(call, "PokeySample", a.PokeySample[k], b.PokeySample[k], k);
  }
  for (int c = 0; c < kMaxChannels; ++c) {
    Same(call, "ChannelState", a.ChannelState[c], b.ChannelState[c], c);
    Same(call, "FreqCounterChannel", a.FreqCounterChannel[c], b.FreqCounterChannel[c], c);
    Same(call, "FreqCounterChannelPast", a.FreqCounterChannelPast[c], b.FreqCounterChannelPast[c],
         c);
    Same(call, "WaveFrom", a.WaveFrom[c], b.WaveFrom[c], c);
    Same(call, "WaveTo", a.WaveTo[c], b.WaveTo[c], c);
  }
  Same(call, "the generator's front", fast.random.front, plain.random.front);
  Same(call, "the generator's rear", fast.random.rear, plain.random.rear);
  for (uint32_t i = 0; i < SongRandom::kDegree; ++i) {
    Same(call, "the generator's word", fast.random.words[i], plain.random.words[i],
         static_cast<int>(i));
  }
}

// The register calls and the emulation, made on both sides alike.
class Pair {
 public:
  Pair() : fast_(kAllFastPaths), plain_(kNoFastPaths) {}

  // Which sides write the channels' levels: bit 0 the fast one, bit 1 the plain one.
  void ChooseLevels(uint8_t sides) {
    fast_.with_levels = (sides & 1) != 0;
    plain_.with_levels = (sides & 2) != 0;
  }

  void Init(uint8_t choice) {
    rate_ = kRates[choice & 15];
    chips_ = (choice & 16) != 0 ? 2 : 1;
    for (Side* side : {&fast_, &plain_}) InitPokey(*side->pokey, rate_, chips_);
    // InitPokey forgets the buffer and the mixer, which a call needs.
    Bind(frames_, mode_);
  }

  // The buffer of `frames` frames with mixer `mode`; an unknown mode keeps the mixer.
  void Bind(uint16_t frames, uint8_t mode) {
    frames_ = frames;
    if (mode <= kMixMonoMixed) mode_ = mode;
    for (Side* side : {&fast_, &plain_}) {
      side->buffer.assign(4u * frames, 0);
      SetExternalBuffer(*side->pokey, side->buffer.data(), frames, mode);
      side->levels.assign(size_t{kMaxChannels} * frames, 0);
      SetChannelLevels(*side->pokey, side->with_levels ? side->levels.data() : nullptr);
    }
  }

  uint8_t channels() const { return static_cast<uint8_t>(4 * chips_); }
  uint8_t chips() const { return chips_; }
  uint16_t frames() const { return frames_; }

  template <typename Call>
  void Both(Call call) {
    call(*fast_.pokey);
    call(*plain_.pokey);
  }

  // One call of EmulatePokeys on each side, compared; false once the input's work is done.
  bool Emulate(uint8_t* result) {
    if (calls_ >= kMostCalls || cycles_ >= kMostCycles) return false;
    const int32_t before = GetCyclesCounter(*fast_.pokey);
    calls_begun.fetch_add(1, std::memory_order_relaxed);
    const uint8_t fast_result = EmulatePokeys(*fast_.pokey);
    const uint8_t plain_result = EmulatePokeys(*plain_.pokey);
    calls_ended.fetch_add(1, std::memory_order_relaxed);
    Compare(calls_, fast_, plain_, fast_result, plain_result);
    ++calls_;
    cycles_ += static_cast<int64_t>(before) - GetCyclesCounter(*fast_.pokey);
    *result = fast_result;
    return true;
  }

 private:
  Side fast_;
  Side plain_;
  uint32_t rate_ = 44100;
  uint8_t chips_ = 1;
  uint16_t frames_ = 576;
  uint8_t mode_ = kMixMono;
  int calls_ = 0;
  int64_t cycles_ = 0;
};

// A player timer: a few cycles, so that calls end inside ramps; up to a few player calls; a
// player call at 50 Hz; or longer than a slice of the loop, so that the buffer ends the call.
int32_t Timer(Input& in) {
  const uint8_t kind = in.Byte();
  switch (kind & 3) {
    case 0:
      return kind >> 2;
    case 1:
      return in.Word();
    case 2:
      return kMachineCyclesPerSecond / 50 + (kind >> 2) - 32;
    default:
      return (1 << 30) + in.Word();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartWatchdog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  Pair pair;
  const uint8_t setup = in.Byte();
  const uint8_t buffer_choice = in.Byte();
  pair.ChooseLevels(static_cast<uint8_t>(buffer_choice >> 4));
  pair.Bind(kFrames[buffer_choice & 15], static_cast<uint8_t>(setup >> 5) % 3);
  pair.Init(setup);
  uint8_t result = 0;
  while (!in.Done()) {
    const uint8_t op = in.Byte();
    switch (op & 7) {
      case 0: {
        const uint8_t chip = static_cast<uint8_t>((op >> 3) % pair.chips());
        const uint8_t value = in.Byte();
        pair.Both([&](PokeyState& pokey) { SetAUDCTL(pokey, chip, value); });
        break;
      }
      case 1:
      case 2: {
        const uint8_t channel = static_cast<uint8_t>((op >> 3) % pair.channels());
        const uint8_t audf = in.Byte();
        const uint8_t audc = in.Byte();
        pair.Both([&](PokeyState& pokey) { SoundFC(pokey, channel, audf, audc); });
        break;
      }
      case 3: {
        const int32_t cycles = Timer(in);
        pair.Both([&](PokeyState& pokey) { SetCyclesCounter(pokey, cycles); });
        break;
      }
      case 4: {
        const uint16_t counter = static_cast<uint16_t>(in.Word() % (pair.frames() + 1u));
        pair.Both([&](PokeyState& pokey) { SetBufferCounter(pokey, counter); });
        break;
      }
      case 5: {
        const uint8_t choice = in.Byte();
        const uint16_t frames = (choice & 16) != 0 ? kFrames[choice & 15]
                                                   : static_cast<uint16_t>(in.Word() % kMostFrames);
        pair.Bind(frames, static_cast<uint8_t>(choice >> 5) & 3);
        break;
      }
      case 6:
        if ((op & 0x38) == 0) {
          pair.Init(in.Byte());
          break;
        }
        [[fallthrough]];
      default:
        // As the render loop: a full buffer is emptied and the call made again, up to the
        // player timer; op 7 once, op 6 up to `op >> 3` times.
        for (int i = 0; i < ((op & 7) == 7 ? 1 : op >> 3); ++i) {
          if (!pair.Emulate(&result)) return 0;
          if (result == kBufferFull) {
            pair.Both([](PokeyState& pokey) { SetBufferCounter(pokey, 0); });
          } else if (result == kPlayerCallDue) {
            break;
          }
        }
        break;
    }
  }
  // The registers as the input left them, a while.
  pair.Both([](PokeyState& pokey) { SetCyclesCounter(pokey, kLastCall); });
  while (pair.Emulate(&result) && result == kBufferFull) {
    pair.Both([](PokeyState& pokey) { SetBufferCounter(pokey, 0); });
  }
  return 0;
}
