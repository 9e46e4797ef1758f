// The emulator alone behind the library's handles: the chips, their generator, and a run of
// machine cycles into the caller's frames.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "kelmar.h"
#include "pokey.h"
#include "song_random.h"

// Gives callers a handle that holds one emulator state, the generator it draws on and the cycles
// still owed. Creation checks its arguments, then silences the channels; register writes go
// straight to the emulator state; a run adds its cycles to those pending and emulates until they
// are spent or the caller's frames are full. Writes and runs change the same state without
// locking, so a handle is used from one thread at a time.
struct kelmar_pokey {
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  PokeyState* state = nullptr;
  int chips = 0;
  uint8_t mixer = 0;  // KELMAR_MIX_*, the emulator's own mixer codes
  int frame_channels = 0;
  int32_t pending_cycles = 0;  // of earlier runs, not yet run when their frames ran out
};

static_assert(KELMAR_MIX_STEREO == kMixStereo && KELMAR_MIX_MONO == kMixMono &&
                  KELMAR_MIX_MONO_MIXED == kMixMonoMixed,
              "the library's mixer codes are the emulator's");

namespace {

constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 192000;
// The emulator counts frames of one call in 16 bits.
constexpr size_t kFramesPerCall = 0xFFFF;

}  // namespace

extern "C" {

kelmar_pokey* kelmar_pokey_create(uint32_t sample_rate, int chips, int mixer) {
  if (sample_rate < kLowestRate || sample_rate > kHighestRate) return nullptr;
  if (chips < 1 || chips > 2) return nullptr;
  if (mixer != KELMAR_MIX_STEREO && mixer != KELMAR_MIX_MONO && mixer != KELMAR_MIX_MONO_MIXED) {
    return nullptr;
  }
  if (mixer != KELMAR_MIX_MONO && chips != 2) return nullptr;  // the mixer reads both chips
  kelmar_pokey* pokey = new (std::nothrow) kelmar_pokey;
  if (pokey == nullptr) return nullptr;
  // The emulator is given the address of the generator inside the handle, so the handle is made
  // first and, in kelmar_pokey_destroy, deleted last.
  pokey->state = NewPokeyState(&pokey->random);
  if (pokey->state == nullptr) {
    delete pokey;
    return nullptr;
  }
  pokey->chips = chips;
  pokey->mixer = static_cast<uint8_t>(mixer);
  pokey->frame_channels = mixer == KELMAR_MIX_STEREO ? 2 : 1;
  PokeyState& state = *pokey->state;
  InitPokey(state, sample_rate, static_cast<uint8_t>(chips));
  SetExternalBuffer(state, nullptr, 0, static_cast<uint8_t>(mixer));
  SetCyclesCounter(state, 0);
  // AUDCTL goes first because a channel's divider follows the value its chip holds when the
  // channel is written.
  for (int chip = 0; chip < chips; ++chip) SetAUDCTL(state, static_cast<uint8_t>(chip), 0);
  for (int c = 0; c < 4 * chips; ++c) SoundFC(state, static_cast<uint8_t>(c), 0, 0);
  return pokey;
}

void kelmar_pokey_destroy(kelmar_pokey* pokey) {
  if (pokey == nullptr) return;
  DeletePokeyState(pokey->state);
  delete pokey;
}

int kelmar_pokey_write_channel(kelmar_pokey* pokey, int channel, uint8_t audf, uint8_t audc) {
  if (pokey == nullptr || channel < 0 || channel >= 4 * pokey->chips) return -1;
  SoundFC(*pokey->state, static_cast<uint8_t>(channel), audf, audc);
  return 0;
}

int kelmar_pokey_write_audctl(kelmar_pokey* pokey, int chip, uint8_t audctl) {
  if (pokey == nullptr || chip < 0 || chip >= pokey->chips) return -1;
  SetAUDCTL(*pokey->state, static_cast<uint8_t>(chip), audctl);
  return 0;
}

size_t kelmar_pokey_run(kelmar_pokey* pokey, int32_t cycles, int16_t* out, size_t max_frames) {
  if (pokey == nullptr || cycles < 0 || (out == nullptr && max_frames > 0)) return 0;
  PokeyState& state = *pokey->state;
  // The sum is taken in 64 bits and capped: 2,000,000,000 pending plus 1,000,000,000 new becomes
  // 2,147,483,647 instead of overflowing.
  pokey->pending_cycles =
      static_cast<int32_t>(std::min<int64_t>(int64_t{pokey->pending_cycles} + cycles, INT32_MAX));
  size_t written = 0;
  while (pokey->pending_cycles > 0) {
    // For 100000 frames the first pass offers 65535 and, once they are filled, the next offers
    // 34465.
    const size_t room = std::min(max_frames - written, kFramesPerCall);
    auto* buffer = reinterpret_cast<uint8_t*>(out + written * pokey->frame_channels);
    SetExternalBuffer(state, buffer, static_cast<uint16_t>(room), pokey->mixer);
    SetCyclesCounter(state, pokey->pending_cycles);
    const uint8_t result = EmulatePokeys(state);
    written += GetBufferCounter(state);
    pokey->pending_cycles = GetCyclesCounter(state);
    if (result == kPlayerCallDue) pokey->pending_cycles = 0;
    // A full buffer ends the run only when the caller's frames are used up; after a full
    // 65535-frame piece the loop goes on. The cycles left stay in pending_cycles for the next
    // call.
    if (result == kBufferFull && written == max_frames) break;
  }
  return written;
}

}  // extern "C"
