// The event-driven time loop: channel events, sample events and the player timer.
//
// Within one call, time runs on a local clock (cycles since the call began): every countdown
// becomes an absolute deadline and every ramp age a start time, so that a pass costs the
// handling of one event instead of an update of every counter. The globals are written back,
// exactly as the step-by-step countdowns would have left them, before the call returns, so
// the register writes between calls see the usual state.
//
// A sample adds up the channels' present levels. A channel whose 40-cycle ramp is over sits
// at WaveTo, so each chip keeps the sum of its channels' WaveTo, and a ramp adds what its
// level at the next sample lacks of WaveTo, worked out when the ramp starts, since the next
// sample's time is known then. A sample interval is at least as long as a ramp at the usual
// rates, so a sample finds every ramp that began before the last one over and costs no work
// per channel. The sums wrap modulo 2^32 like the plain channel-by-channel sum, so the order
// of the additions does not matter.
//
// The 4-bit and 5-bit patterns repeat every 15 and 31 cycles, so both together every 465
// cycles. Each channel carries its chip's joint phase (mod 465) at its next deadline,
// advanced by its period (mod 465) at each event, and looks up whether its distortion lets
// it flip in a precomputed 465-entry table for its position: no division and no branch on
// the distortion.
//
// Channels whose events change nothing until the call ends stay out of the deadline search:
// volume-only channels that touch no other channel; channels at rest (volume 0, level 0) that
// flip but draw nothing and neither touch nor are touched by another channel, whose flips are
// counted when the call ends; and volume-only filters while the channel they filter is at 0,
// which come back when it flips to 1. Their deadlines are worked out from their periods.
#include <array>
#include <bit>
#include <cstdlib>

#include "kelmar_assert.h"
#include "pokey.h"
#include "pokey_deadlines.h"
#include "pokey_draws.h"
#include "pokey_state.h"
#include "pokey_step_ramps.h"

namespace {

// Cycles since the call began. A call runs at most kSlice cycles at a time (a longer player
// timer is served in several slices), so every deadline, at most 2^23 cycles ahead, fits.
using Clock = int32_t;
constexpr Clock kSlice = 1 << 30;
constexpr Clock kNever = 0x7fffffff;       // the deadline of a channel that the search leaves out
constexpr Clock kLongestPeriod = 1 << 23;  // above 112 * 65536, a joined pair at 15 kHz
static_assert(int64_t{kSlice} + kLongestPeriod <= INT32_MAX, "a deadline past the slice fits");

// The patterns' joint period, and the tables that say per phase whether a channel may flip.
constexpr uint32_t kPhases = 15 * 31;

// Which pattern bits a distortion asks for, by AUDC & 0xF0 (distortion and volume-only bit).
// The random distortions also take a draw at every event.
enum PatternKind : uint8_t { kNone, kAll, kPoly4, kPoly5, kPoly4And5, kPatternKinds };

constexpr PatternKind kPatternOf[16] = {kPoly5, kNone, kPoly5, kNone, kPoly4And5, kNone,
                                        kPoly5, kNone, kAll,   kNone, kAll,       kNone,
                                        kPoly4, kNone, kAll,   kNone};
constexpr bool kDrawsOf[16] = {true, false, false, false, false, false, false, false,
                               true, false, false, false, false, false, false, false};
// Whether a distortion's flips follow the noise or the patterns rather than every event.
constexpr bool NoisyOf(uint32_t distortion) {
  return kDrawsOf[distortion] ||
         (kPatternOf[distortion] != kAll && kPatternOf[distortion] != kNone);
}

// Entry q of FlipTable[p][kind] (0 or 1) is the pattern's verdict for a channel at position
// p when its chip's joint phase is q; a byte per phase, so that a verdict is one load.
// Built for the Poly4Value and Poly5Value it was built from.
uint8_t FlipTable[4][kPatternKinds][kPhases];
uint32_t FlipTablePoly4 = 0;
uint32_t FlipTablePoly5 = 0;
bool FlipTableBuilt = false;

inline uint32_t Bit(uint32_t value, uint32_t n) {
  return (value >> n) & 1u;
}

void BuildFlipTable() {
  if (FlipTableBuilt && FlipTablePoly4 == Poly4Value && FlipTablePoly5 == Poly5Value) return;
  for (uint32_t p = 0; p < 4; ++p) {
    for (uint32_t q = 0; q < kPhases; ++q) {
      const uint32_t poly4 = Bit(Poly4Value, (q % 15 + p) % 15);
      const uint32_t poly5 = Bit(Poly5Value, (q % 31 + p) % 31);
      const uint32_t verdict[kPatternKinds] = {0, 1, poly4, poly5, poly4 & poly5};
      for (int kind = 0; kind < kPatternKinds; ++kind) {
        FlipTable[p][kind][q] = static_cast<uint8_t>(verdict[kind]);
      }
    }
  }
  FlipTablePoly4 = Poly4Value;
  FlipTablePoly5 = Poly5Value;
  FlipTableBuilt = true;
}

// The joint phase whose remainders mod 15 and mod 31 are the given pattern phases
// (15 * 29 = 1 mod 31), as a table: a chain of remainders per channel and call would cost
// more than the call's other set-up.
constexpr auto kJointPhase = [] {
  std::array<std::array<uint16_t, 31>, 15> table{};
  for (uint32_t phase4 = 0; phase4 < 15; ++phase4) {
    for (uint32_t phase5 = 0; phase5 < 31; ++phase5) {
      table[phase4][phase5] =
          static_cast<uint16_t>(phase4 + 15 * ((phase5 + 31 - phase4 % 31) % 31 * 29 % 31));
    }
  }
  return table;
}();

inline uint32_t JointPhase(uint32_t phase4, uint32_t phase5) {
  return kJointPhase[phase4][phase5];
}

inline uint32_t AdvancePhase(uint32_t phase, uint32_t step) {
  const uint32_t next = phase + step;
  return next >= kPhases ? next - kPhases : next;
}

// A period as a step of the joint phase.
inline uint16_t PhaseStep(int32_t cycles) {
  const int32_t step = cycles % static_cast<int32_t>(kPhases);
  return static_cast<uint16_t>(step < 0 ? step + static_cast<int32_t>(kPhases) : step);
}

struct LocalState {
  Clock now;
  alignas(16) Clock channel_due[kMaxChannels];
  Clock ramp_start[kMaxChannels];         // now - FreqCounterChannelPast
  const int32_t* ramp_row[kMaxChannels];  // StepRampRow of the ramp from WaveFrom to WaveTo
  Clock sample_due;
  Clock player_due;                  // the player timer, or the end of the slice
  int32_t player_timer;              // CyclesCounter at the start of the slice
  uint32_t wave_to_sum[kMaxPokeys];  // the chip's WaveTo
  uint32_t ramp_part[kMaxPokeys];    // the chip's ramp_part_of
  // Per channel: its level at the next sample minus WaveTo, while a ramp lasts until then;
  // valid only while part_due holds the time of that sample, so that a written sample makes
  // every part stale at once instead of each being cleared.
  alignas(16) uint32_t ramp_part_of[kMaxChannels];
  Clock part_due[kMaxChannels];
  uint32_t ramps_at_sample;  // one bit per channel still in its ramp at the next sample
  int32_t interval_base;     // whole sample intervals: kMachineCyclesPerSecond / SampleRate
  int32_t long_limit;        // kMachineCyclesPerSecond - interval_base * SampleRate
  int32_t rate;              // SampleRate
  int32_t add;               // FreqCounterPlayerAdd
  uint16_t frames;           // BufferCounter
  bool long_intervals;       // every sample interval at least as long as a ramp
  // Working copies of the globals that the loop touches, written back by Store: the loop
  // then addresses everything from one base, also where globals of a shared library would
  // be reached through its address table.
  int32_t wave_from[kMaxChannels];
  int32_t wave_to[kMaxChannels];
  uint8_t state[kMaxChannels];  // ChannelState
  uint32_t pokey_sample[kMaxPokeys];
  uint8_t* buffer;                    // BufferPointer
  uint16_t buffer_size;               // BufferSize
  int32_t join_period[kMaxChannels];  // FreqCounterChannelAddJoin
  double smooth[kSmoothSteps];        // SmoothTable, as the ramp formula takes it
  uint16_t phase_due[kMaxChannels];   // the chip's joint pattern phase at channel_due
  // Per channel, from registers that only change between calls:
  const uint8_t* flip_table[kMaxChannels];
  int32_t volume_level[kMaxChannels];  // (AUDC & 15) << 26
  int32_t period[kMaxChannels];        // FreqCounterChannelAdd
  uint16_t period_step[kMaxChannels];  // period as a phase step
  uint16_t join_step[kMaxChannels];    // FreqCounterChannelAddJoin as a phase step
  bool draws[kMaxChannels];            // a random distortion: one draw per event
  bool noisy[kMaxChannels];  // flips that follow the noise or the patterns, not every event
  // At volume 0 with a level ramp from 0 to 0: a flip changes its state and ramp age only.
  bool at_rest[kMaxChannels];
  uint8_t extra[kMaxChannels];  // kFilters | kRestartsLow | kWakesFilter
  // Channels whose events change nothing (volume-only, touching no other channel), one bit
  // each: they stay out of the search, and their next event is worked out when the call ends.
  uint32_t idle_channels;
  // The idle channels at rest that do flip: their flips are counted when the call ends.
  uint32_t silent_channels;
  Clock idle_due[kMaxChannels];  // an idle channel's next event, as far as it was followed
  // Volume-only channels that filter channel c - 2 and touch nothing else: their events
  // change something only while that channel is at state 1. They leave the search after an
  // event (the filtered channel is then at 0) and come back when it flips to 1.
  uint32_t sleepers;
  uint32_t asleep;         // the sleepers out of the search now; their next event is in idle_due
  uint32_t lane_channels;  // channels that may join the fast lane (see RunLane), one bit each
  int32_t lane_period;     // their period
  // Channels run apart from the event loop, one bit each (see RunDetached): their deadlines
  // are in detached_due, and their levels reach the frames through DetachedDelta.
  uint32_t detached;
  Clock detached_due[kMaxChannels];
  uint32_t detached_first;   // BufferCounter when the call began: frame 0 of DetachedDelta
  uint32_t detached_frames;  // the frames this call writes
  Clock detached_end;        // the call's last instant: the player timer or the full buffer
  int32_t first_sample_add;  // FreqCounterPlayerAdd when the call began
  Clock first_sample;        // the time of frame 0
  uint32_t detached_sum[kMaxPokeys];  // the chip's detached levels at the last frame added up
  // Per detached channel: the frame where its last ramp added a part, and that part.
  uint32_t part_frame[kMaxChannels];
  uint32_t part_value[kMaxChannels];
};

constexpr uint8_t kFilters = 1;      // filters channel c - 2
constexpr uint8_t kRestartsLow = 2;  // high channel of a joined pair
constexpr uint8_t kWakesFilter = 4;  // filtered by a sleeper (see LocalState::sleepers)

// The level at `when` of a ramp from `from` to `to` begun at `start`, by the ramp formula.
// Whether the ramp is over at the moment of a flip follows the random draws, so the level is
// found without a branch on the ramp's age: the formula is evaluated at the last age of the
// table for a finished ramp and its result discarded.
inline int32_t RampAt(const LocalState& s, int32_t from, int32_t to, Clock start, Clock when) {
  const Clock age = when - start;
  KELMAR_ASSERT(age >= 0);
  const Clock in_table = age < kSmoothSteps - 1 ? age : kSmoothSteps - 1;
  const int32_t ramp = RampLevel(from, to, s.smooth[in_table]);
  const int32_t take_end = -static_cast<int32_t>(age >= kSmoothSteps);
  return (to & take_end) | (ramp & ~take_end);
}

// kSteps: with StepRamps where the levels allow. That choice is a branch, which a channel whose
// ramps start while others run, as noise at the shortest dividers does, would make at random;
// such channels take the formula.
template <bool kSteps>
inline int32_t LevelAt(const LocalState& s, int c, Clock when) {
  if constexpr (!kSteps) return RampAt(s, s.wave_from[c], s.wave_to[c], s.ramp_start[c], when);
  const Clock age = when - s.ramp_start[c];
  KELMAR_ASSERT(age >= 0);
  const bool done = age >= kSmoothSteps;
  const Clock in_table = age < kSmoothSteps - 1 ? age : kSmoothSteps - 1;
  const int32_t* const row = s.ramp_row[c];
  const int32_t ramp = row != nullptr ? s.wave_from[c] + row[in_table]
                                      : RampLevel(s.wave_from[c], s.wave_to[c], s.smooth[in_table]);
  // A mask rather than a select, which the compiler would turn into a branch.
  const int32_t take_end = -static_cast<int32_t>(done);
  return (s.wave_to[c] & take_end) | (ramp & ~take_end);
}

// The ramp of a channel whose flips follow the noise or the patterns, and its state. No branch
// can guess such flips, so FlipNoisy works the new ramp out either way and takes it by masks.
struct NoisyRamp {
  int32_t from;
  int32_t to;
  Clock start;
  uint8_t state;
};

// The channel's event at `now`, with `flips` 0 or 1. Returns the change of its WaveTo.
inline uint32_t FlipNoisy(const LocalState& s, NoisyRamp& ramp, uint32_t flips, int32_t volume,
                          Clock now) {
  const int32_t take = -static_cast<int32_t>(flips);
  const uint8_t state = static_cast<uint8_t>(ramp.state ^ flips);
  const int32_t target = volume & -static_cast<int32_t>(state);
  const int32_t level = RampAt(s, ramp.from, ramp.to, ramp.start, now);
  const int32_t to = (target & take) | (ramp.to & ~take);
  const uint32_t change = static_cast<uint32_t>(to) - static_cast<uint32_t>(ramp.to);
  ramp.from = (level & take) | (ramp.from & ~take);
  ramp.to = to;
  ramp.start = (now & take) | (ramp.start & ~take);
  ramp.state = state;
  return change;
}

// What the ramp adds to its WaveTo at `when`.
inline uint32_t NoisyPart(const LocalState& s, const NoisyRamp& ramp, Clock when) {
  return static_cast<uint32_t>(RampAt(s, ramp.from, ramp.to, ramp.start, when)) -
         static_cast<uint32_t>(ramp.to);
}

// The level of channel c now, where a new ramp starts. Most channels flip at intervals
// longer than a ramp, and their previous ramp is then over: a branch that is seldom guessed
// wrong, and saves the ramp formula.
inline int32_t LevelWhen(const LocalState& s, int c, Clock when) {
  const Clock age = when - s.ramp_start[c];
  KELMAR_ASSERT(age >= 0);
  if (age >= kSmoothSteps) return s.wave_to[c];
  const int32_t* const row = s.ramp_row[c];
  if (row != nullptr) return s.wave_from[c] + row[age];
  return RampLevel(s.wave_from[c], s.wave_to[c], s.smooth[age]);
}

inline int32_t LevelNow(const LocalState& s, int c) {
  return LevelWhen(s, c, s.now);
}

// What channel c, with the ramp it has now, adds to its chip's sum of WaveTo at the next
// sample.
template <bool kSteps>
inline void SetRampPart(LocalState& s, int c) {
  const uint32_t part = static_cast<uint32_t>(LevelAt<kSteps>(s, c, s.sample_due)) -
                        static_cast<uint32_t>(s.wave_to[c]);
  const uint32_t old_part = s.part_due[c] == s.sample_due ? s.ramp_part_of[c] : 0u;
  s.ramp_part[c >> 2] += part - old_part;
  s.ramp_part_of[c] = part;
  s.part_due[c] = s.sample_due;
  // With sample intervals as long as a ramp, no ramp outlasts the sample after its start.
  if (s.long_intervals) return;
  const uint32_t bit = 1u << c;
  const uint32_t lasts = bit & (0u - static_cast<uint32_t>(part != 0));
  s.ramps_at_sample = (s.ramps_at_sample & ~bit) | lasts;
}

// A new ramp of channel c towards `target`, starting from the level reached now. Selects
// instead of branches, since ramps start and end at times that follow the noise.
inline void StartRamp(LocalState& s, int c, int32_t target) {
  const int32_t from = LevelNow(s, c);
  s.wave_to_sum[c >> 2] += static_cast<uint32_t>(target) - static_cast<uint32_t>(s.wave_to[c]);
  s.wave_from[c] = from;
  s.wave_to[c] = target;
  s.ramp_row[c] = StepRampRow(from, target);
  s.ramp_start[c] = s.now;
  s.at_rest[c] = (s.volume_level[c] | from | target) == 0;
  SetRampPart<true>(s, c);
}

// A sleeper back in the search, due at its first event from now on: its events before now
// found the filtered channel at 0 and changed nothing. At the same instant it still comes
// after the filtered channel, whose number is lower.
inline void Wake(LocalState& s, int c) {
  Clock due = s.idle_due[c];
  if (due < s.now) due += (s.now - due + s.period[c] - 1) / s.period[c] * s.period[c];
  SetDeadline(s.channel_due, c, due);
  s.asleep &= ~(1u << c);
}

// Whether channel c flips at its event, at the pattern phase of that event, and the flip.
inline void Flip(LocalState& s, int c, uint32_t phase) {
  // The draw is made at every event of a random distortion, whatever the pattern says; its
  // lowest bit is the random bit. Drawn first, so that little is held across the call.
  const uint32_t random = s.draws[c] ? DrawRandom() : 1u;
  const uint32_t flips = s.flip_table[c][phase] & random & 1u;
  if (s.at_rest[c]) {
    // Such as the silent channels a player leaves at AUDC 0, which draw at every event: the
    // level stays 0, so neither the sums nor the ramps at the next sample change. Masks, as
    // the flips follow the noise.
    const int32_t take = -static_cast<int32_t>(flips);
    s.state[c] = static_cast<uint8_t>(s.state[c] ^ flips);
    s.ramp_start[c] = (s.now & take) | (s.ramp_start[c] & ~take);
  } else if (s.noisy[c]) {
    NoisyRamp ramp = {s.wave_from[c], s.wave_to[c], s.ramp_start[c], s.state[c]};
    s.wave_to_sum[c >> 2] += FlipNoisy(s, ramp, flips, s.volume_level[c], s.now);
    s.wave_from[c] = ramp.from;
    s.wave_to[c] = ramp.to;
    s.ramp_start[c] = ramp.start;
    s.state[c] = ramp.state;
    // Its ramps take the formula; a new one leaves no row that a filter's reset would read.
    const uintptr_t row_mask = 0u - static_cast<uintptr_t>(flips);
    s.ramp_row[c] =
        reinterpret_cast<const int32_t*>(reinterpret_cast<uintptr_t>(s.ramp_row[c]) & ~row_mask);
    s.at_rest[c] = (s.volume_level[c] | ramp.from | ramp.to) == 0;
    // Without a flip the ramp part comes out as it was, since it is up to date for the next
    // sample.
    SetRampPart<false>(s, c);
  } else if (flips) {
    s.state[c] = static_cast<uint8_t>(1 - s.state[c]);
    StartRamp(s, c, s.volume_level[c] & -static_cast<int32_t>(s.state[c]));
  }
}

inline void ChannelEvent(LocalState& s, int c) {
  const uint32_t phase = s.phase_due[c];
  Flip(s, c, phase);
  if (s.extra[c]) {
    // A sleeper sleeps only while the channel it filters is at 0, so that channel at 1 has
    // just flipped up: the sleeper has something to do again.
    if ((s.extra[c] & kWakesFilter) && (s.asleep >> (c + 2) & s.state[c]) != 0) Wake(s, c + 2);
    if (s.extra[c] & kFilters) {
      const int f = c - 2;
      if (s.state[f] == 1) {
        s.state[f] = 0;
        StartRamp(s, f, 0);
      }
      if (s.sleepers >> c & 1) {
        // The filtered channel is at 0 now: nothing to do until it flips.
        s.idle_due[c] = s.now + s.period[c];
        s.asleep |= 1u << c;
        SetDeadline(s.channel_due, c, kNever);
        return;
      }
    }
    if (s.extra[c] & kRestartsLow) {
      // The restart of an idle low channel sets the start of its events, but no deadline.
      const Clock restart = s.now + s.join_period[c - 1];
      s.idle_due[c - 1] = restart;
      SetDeadline(s.channel_due, c - 1, (s.idle_channels >> (c - 1) & 1) ? kNever : restart);
      s.phase_due[c - 1] = static_cast<uint16_t>(AdvancePhase(phase, s.join_step[c - 1]));
    }
  }
  SetDeadline(s.channel_due, c, s.now + s.period[c]);
  s.phase_due[c] = static_cast<uint16_t>(AdvancePhase(phase, s.period_step[c]));
}

// Channels apart from the event loop.
//
// A channel that draws nothing, together with the channels it filters or restarts and those
// that filter or restart it, forms a group that nothing else reads: its events depend on its
// own periods and patterns alone. Such a group runs on its own over the whole call before the
// event loop (RunDetached), its channels out of the deadline search: no merge with the other
// channels' events, and each change of level is written once, into the frame that first sees
// it. The drawing channels stay in the loop, which keeps the draws in their order.
//
// This needs the times of the call's frames and the frame that first sees an instant, which
// the sample clock gives in closed form at 44100 Hz with every interval as long as a ramp, so
// that a ramp reaches at most the first frame after its start; and the call's frames must fit
// the delta table.
constexpr uint32_t kDetachedRate = 44100;
constexpr uint32_t kMostDetachedFrames = 1024;
static_assert(uint64_t{kMostDetachedFrames + 1} * kMachineCyclesPerSecond + kDetachedRate <
                  uint64_t{1} << 32,
              "frame times of a detached call fit 32 bits");

// Per chip, entry i: the change of the detached channels' summed level from frame i - 1 of the
// call to frame i, so that a frame's share is a running sum. Entry detached_frames (and the
// one after it) takes the changes that no frame of the call sees.
uint32_t DetachedDelta[kMaxPokeys][kMostDetachedFrames + 2];

// While the accumulator stays below the rate, frame i comes ceil((i * C - A) / rate) cycles
// after frame 0, C being the machine cycles per second and A the accumulator when frame 0 was
// due. In unsigned arithmetic, which wraps back for i = 0.
inline Clock DetachedFrameTime(const LocalState& s, uint32_t i) {
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  const uint32_t ahead = i * kCycles - static_cast<uint32_t>(s.first_sample_add);
  return s.first_sample + static_cast<Clock>((ahead + kDetachedRate - 1) / kDetachedRate);
}

// The first frame due at or after `when` (frames at the same instant see what happens then).
inline uint32_t DetachedFrameAt(const LocalState& s, Clock when) {
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  const Clock after = when - s.first_sample;
  const uint32_t cycles = after > 0 ? static_cast<uint32_t>(after) : 0u;
  return (cycles * kDetachedRate + static_cast<uint32_t>(s.first_sample_add) + kCycles -
          kDetachedRate) /
         kCycles;
}

// A new ramp of detached channel c from `from` to `to`, begun at `start`. Its WaveTo counts
// from the first frame at or after `start`, which also takes the ramp's part if it comes
// within the ramp; a part that an earlier ramp of c left in that frame is replaced. With the
// values c already has, the call changes nothing.
inline void DetachedRamp(LocalState& s, int c, int32_t from, int32_t to, Clock start) {
  uint32_t* const delta = DetachedDelta[c >> 2];
  const uint32_t frame = DetachedFrameAt(s, start);
  KELMAR_ASSERT(frame <= s.detached_frames);
  const Clock age = DetachedFrameTime(s, frame) - start;
  KELMAR_ASSERT(age >= 0);
  const int32_t* const row = StepRampRow(from, to);
  const Clock in_table = age < kSmoothSteps - 1 ? age : kSmoothSteps - 1;
  const int32_t ramp =
      row != nullptr ? from + row[in_table] : RampLevel(from, to, s.smooth[in_table]);
  const uint32_t part =
      (static_cast<uint32_t>(ramp) - static_cast<uint32_t>(to)) & (0u - (age < kSmoothSteps));
  const uint32_t old_part = s.part_frame[c] == frame ? s.part_value[c] : 0u;
  delta[frame] += static_cast<uint32_t>(to) - static_cast<uint32_t>(s.wave_to[c]) + part - old_part;
  delta[frame + 1] += old_part - part;
  s.part_frame[c] = frame;
  s.part_value[c] = part;
  s.wave_from[c] = from;
  s.wave_to[c] = to;
  s.ramp_start[c] = start;
  s.ramp_row[c] = row;
}

// The flip of detached channel c at its event, due now; moves its deadline and phase on.
inline void DetachedFlip(LocalState& s, int c) {
  const Clock now = s.detached_due[c];
  const uint32_t phase = s.phase_due[c];
  const uint32_t flips = s.flip_table[c][phase];
  if (s.noisy[c]) {
    // Flips that follow the patterns: masks, and without a flip the ramp stays as it is.
    const int32_t take = -static_cast<int32_t>(flips);
    const uint8_t state = static_cast<uint8_t>(s.state[c] ^ flips);
    const int32_t target = s.volume_level[c] & -static_cast<int32_t>(state);
    const int32_t level = RampAt(s, s.wave_from[c], s.wave_to[c], s.ramp_start[c], now);
    s.state[c] = state;
    DetachedRamp(s, c, (level & take) | (s.wave_from[c] & ~take),
                 (target & take) | (s.wave_to[c] & ~take),
                 (now & take) | (s.ramp_start[c] & ~take));
  } else if (flips) {
    s.state[c] = static_cast<uint8_t>(1 - s.state[c]);
    DetachedRamp(s, c, LevelWhen(s, c, now), s.volume_level[c] & -static_cast<int32_t>(s.state[c]),
                 now);
  }
  s.detached_due[c] = now + s.period[c];
  s.phase_due[c] = static_cast<uint16_t>(AdvancePhase(phase, s.period_step[c]));
}

// The events of detached channel c from its next one up to `last`, while nothing else touches
// it, at intervals longer than a sample interval and with its levels whole volume steps: its
// previous ramp is over at each event (the caller sees to it for the first), and no two of
// its events reach the same frame, so a flip writes its change of level and its ramp's part
// and nothing else. kAlways: a distortion that flips at every event.
//
// The frames follow from one division per event: for an event x cycles after frame 0, the
// first frame at or after it is n / C and it comes (C - 1 - n mod C) / rate cycles after
// the event, where n = x * rate + A + C - rate; n grows by period * rate per event.
template <bool kAlways>
inline void RunDetachedTone(LocalState& s, int c, Clock last) {
  Clock due = s.detached_due[c];
  if (due > last) return;
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  KELMAR_ASSERT(due >= s.first_sample && due - s.ramp_start[c] >= kSmoothSteps);
  uint32_t* const delta = DetachedDelta[c >> 2];
  const uint8_t* const verdicts = s.flip_table[c];
  const Clock period = s.period[c];
  const uint32_t step = s.period_step[c];
  const int32_t volume = s.volume_level[c];
  const uint64_t advance = static_cast<uint64_t>(period) * kDetachedRate;
  const uint32_t frame_step = static_cast<uint32_t>(advance / kCycles);
  const uint32_t rest_step = static_cast<uint32_t>(advance % kCycles);
  const uint32_t start = static_cast<uint32_t>(due - s.first_sample) * kDetachedRate +
                         static_cast<uint32_t>(s.first_sample_add) + kCycles - kDetachedRate;
  uint32_t frame = start / kCycles;
  uint32_t rest = start % kCycles;
  uint32_t phase = s.phase_due[c];
  uint8_t state = s.state[c];
  int32_t wave_from = s.wave_from[c];
  int32_t wave_to = s.wave_to[c];
  Clock ramp_start = s.ramp_start[c];
  uint32_t part_frame = s.part_frame[c];
  uint32_t part_value = s.part_value[c];
  for (; due <= last; due += period) {
    const uint32_t flips = kAlways ? 1u : verdicts[phase];
    phase = AdvancePhase(phase, step);
    const int32_t take = -static_cast<int32_t>(flips);
    state = static_cast<uint8_t>(state ^ flips);
    const int32_t to = (volume & -static_cast<int32_t>(state) & take) | (wave_to & ~take);
    // Without a flip the row of no steps adds nothing.
    const int32_t* const row = StepRamps[((to - wave_to) >> 26) + kMostSteps];
    KELMAR_ASSERT(frame == DetachedFrameAt(s, due) && frame <= s.detached_frames);
    const Clock age = static_cast<Clock>((kCycles - 1 - rest) / kDetachedRate);
    KELMAR_ASSERT(age == DetachedFrameTime(s, frame) - due);
    const Clock in_table = age < kSmoothSteps - 1 ? age : kSmoothSteps - 1;
    const uint32_t part = static_cast<uint32_t>(wave_to + row[in_table] - to) &
                          (0u - static_cast<uint32_t>(age < kSmoothSteps));
    delta[frame] += static_cast<uint32_t>(to) - static_cast<uint32_t>(wave_to) + part;
    delta[frame + 1] -= part;
    wave_from = (wave_to & take) | (wave_from & ~take);
    ramp_start = (due & take) | (ramp_start & ~take);
    part_frame =
        (frame & static_cast<uint32_t>(take)) | (part_frame & ~static_cast<uint32_t>(take));
    part_value = (part & static_cast<uint32_t>(take)) | (part_value & ~static_cast<uint32_t>(take));
    wave_to = to;
    rest += rest_step;
    frame += frame_step;
    const uint32_t carry = rest >= kCycles ? 1u : 0u;
    rest -= kCycles & (0u - carry);
    frame += carry;
  }
  s.detached_due[c] = due;
  s.phase_due[c] = static_cast<uint16_t>(phase);
  s.state[c] = state;
  s.wave_from[c] = wave_from;
  s.wave_to[c] = wave_to;
  s.ramp_start[c] = ramp_start;
  s.ramp_row[c] = StepRampRow(wave_from, wave_to);
  s.part_frame[c] = part_frame;
  s.part_value[c] = part_value;
}

// Whether RunDetachedTone may take channel c on at its next event.
inline bool DetachedToneFits(const LocalState& s, int c) {
  return s.period[c] > kSmoothSteps && StepRampRow(0, s.wave_to[c]) != nullptr &&
         s.detached_due[c] - s.ramp_start[c] >= kSmoothSteps && s.detached_due[c] >= s.first_sample;
}

inline void RunDetachedTone(LocalState& s, int c, Clock last) {
  if (s.flip_table[c] == FlipTable[c & 3][kAll]) {
    RunDetachedTone<true>(s, c, last);
  } else {
    RunDetachedTone<false>(s, c, last);
  }
}

// The events of another channel of the same group, as the event loop meets them: every
// `period` from `due`, and, for the low channel of a joined pair, restarted at the high
// channel's events, which are every `high_period` from `high_due`.
struct DetachedTimes {
  Clock due;
  Clock period;
  Clock high_due = kNever;
  Clock high_period = 0;
  Clock restart = 0;  // the low channel's FreqCounterChannelAddJoin

  // The next event, restarts before it applied. At the same instant the low channel's event
  // comes before the high channel's restart, which then moves the one after it.
  Clock Next() {
    while (high_due < due) {
      due = high_due + restart;
      high_due += high_period;
    }
    return due;
  }
  void Pass() { due += period; }
};

// All events that touch detached channel c up to `end`: its own flips, the restarts by the
// high channel of its pair and the resets by the channel that filters it, in the loop's
// order (at one instant the lower channel number first: c, then c + 1, then c + 2).
// `due` and `phase` are the group's deadlines and phases when the call began.
inline void RunDetachedChannel(LocalState& s, int c, Clock end, const Clock* due,
                               const uint16_t* phase) {
  const bool restarted = s.detached >> (c + 1) & 1 && (c & 3) < 3 && s.extra[c + 1] & kRestartsLow;
  const bool filtered = (c & 3) < 2 && s.detached >> (c + 2) & 1 && s.extra[c + 2] & kFilters;
  if (!restarted && !filtered) {
    if (s.detached_due[c] <= end && !DetachedToneFits(s, c)) DetachedFlip(s, c);
    if (DetachedToneFits(s, c)) {
      RunDetachedTone(s, c, end);
    } else {
      while (s.detached_due[c] <= end) DetachedFlip(s, c);
    }
    return;
  }
  Clock high_due = kNever;
  Clock high_period = 0;
  uint32_t high_phase = 0;
  if (restarted) {
    high_due = due[c + 1];
    high_period = s.period[c + 1];
    high_phase = phase[c + 1];
  }
  DetachedTimes filter = {kNever, 0};
  if (filtered) {
    const int f = c + 2;
    filter = {due[f], s.period[f]};
    if ((f & 3) < 3 && s.extra[f + 1] & kRestartsLow) {
      filter.high_due = due[f + 1];
      filter.high_period = s.period[f + 1];
      filter.restart = s.join_period[f];
    }
  }
  for (;;) {
    const Clock own = s.detached_due[c];
    const Clock reset = filter.Next();
    if (own <= high_due && own <= reset) {
      if (own > end) return;
      // Up to the next restart or reset, the channel's own events may take the tight loop;
      // one at the same instant as either comes first, on its own.
      const Clock other = (high_due < reset ? high_due : reset) - 1;
      if (own <= other && DetachedToneFits(s, c)) {
        RunDetachedTone(s, c, other < end ? other : end);
      } else {
        DetachedFlip(s, c);
      }
    } else if (high_due <= reset) {
      if (high_due > end) return;
      s.detached_due[c] = high_due + s.join_period[c];
      s.phase_due[c] = static_cast<uint16_t>(AdvancePhase(high_phase, s.join_step[c]));
      high_due += high_period;
      high_phase = AdvancePhase(high_phase, s.period_step[c + 1]);
    } else {
      if (reset > end) return;
      if (s.state[c] == 1) {
        s.state[c] = 0;
        DetachedRamp(s, c, LevelWhen(s, c, reset), 0, reset);
      }
      filter.Pass();
    }
  }
}

// Runs the detached channels over the whole call: up to the player timer, or up to the frame
// that finds the buffer full, whichever comes first, as the event loop will end the call.
void RunDetached(LocalState& s) {
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  const uint32_t room = s.frames < s.buffer_size ? s.buffer_size - s.frames : 0u;
  s.first_sample = s.sample_due;
  s.first_sample_add = s.add;
  s.detached_first = s.frames;
  const Clock until_timer = s.player_due - s.first_sample;
  const uint64_t by_timer = until_timer < 0 ? 0u
                                            : (static_cast<uint64_t>(until_timer) * kDetachedRate +
                                               static_cast<uint64_t>(s.first_sample_add)) /
                                                      kCycles +
                                                  1;
  Clock end = s.player_due;
  s.detached_frames = static_cast<uint32_t>(by_timer < room ? by_timer : room);
  if (by_timer > room) end = DetachedFrameTime(s, room);
  s.detached_end = end;
  KELMAR_ASSERT(s.detached_frames <= kMostDetachedFrames);
  for (int k = 0; k < kMaxPokeys; ++k) {
    __builtin_memset(DetachedDelta[k], 0, (s.detached_frames + 2) * sizeof(uint32_t));
    s.detached_sum[k] = 0;
  }
  Clock due[kMaxChannels];
  uint16_t phase[kMaxChannels];
  for (uint32_t m = s.detached; m != 0; m &= m - 1) {
    const int c = __builtin_ctz(m);
    due[c] = s.detached_due[c];
    phase[c] = s.phase_due[c];
    // The ramp that runs when the call begins, as far as it reaches the first frame.
    const uint32_t part = static_cast<uint32_t>(RampAt(s, s.wave_from[c], s.wave_to[c],
                                                       s.ramp_start[c], s.first_sample)) -
                          static_cast<uint32_t>(s.wave_to[c]);
    s.detached_sum[c >> 2] += static_cast<uint32_t>(s.wave_to[c]);
    DetachedDelta[c >> 2][0] += part;
    DetachedDelta[c >> 2][1] -= part;
    s.part_frame[c] = 0;
    s.part_value[c] = part;
  }
  // Each channel on its own: the events of the others in its group that touch it are worked
  // out from their deadlines and periods.
  for (uint32_t m = s.detached; m != 0; m &= m - 1) {
    RunDetachedChannel(s, __builtin_ctz(m), end, due, phase);
  }
}

// Adds the detached channels' share to the chips' sums of the frame about to be written.
template <int kChips, bool kDetached>
inline void AddDetached(LocalState& s, uint32_t* sums) {
  if constexpr (kDetached) {
    const uint32_t frame = s.frames - s.detached_first;
    KELMAR_ASSERT(frame < s.detached_frames);
    for (int k = 0; k < kChips; ++k) {
      s.detached_sum[k] += DetachedDelta[k][frame];
      sums[k] += s.detached_sum[k];
    }
  }
}

// After a sample, the ramps that still last until the next one. With an interval as long as
// a ramp, none does.
inline void CarryRampsToNextSample(LocalState& s) {
  s.ramp_part[0] = s.ramp_part[1] = 0;
  if (s.sample_due - s.now >= kSmoothSteps) {
    s.ramps_at_sample = 0;
    return;
  }
  for (uint32_t ramps = s.ramps_at_sample; ramps != 0; ramps &= ramps - 1) {
    SetRampPart<false>(s, __builtin_ctz(ramps));
  }
}

// The mixers, as selected by SetExternalBuffer; the loop runs one instance per mixer so that
// writing a frame costs no call. kOtherMixer calls whatever MixPokeys holds.
enum Mixer { kStereo, kMono, kMonoMixed, kOtherMixer };

// The frame of the chips' summed levels for one of the known mixers, as the value whose low
// bytes are stored: both samples of a stereo frame in one store.
template <Mixer kMixer>
inline uint32_t FrameOf(const uint32_t* sums) {
  if constexpr (kMixer == kStereo) {
    const uint32_t left = SampleOf(sums[0]);
    const uint32_t right = SampleOf(sums[1]);
    return std::endian::native == std::endian::little ? left | right << 16 : left << 16 | right;
  } else if constexpr (kMixer == kMono) {
    return SampleOf(sums[0]);
  } else {
    return SampleOf((sums[0] >> 1) + (sums[1] >> 1));
  }
}

template <Mixer kMixer>
inline void StoreFrame(uint8_t* buffer, uint32_t index, uint32_t frame) {
  if constexpr (kMixer == kStereo) {
    __builtin_memcpy(buffer + 4u * index, &frame, 4);
  } else {
    const uint16_t sample = static_cast<uint16_t>(frame);
    __builtin_memcpy(buffer + 2u * index, &sample, 2);
  }
}

template <Mixer kMixer>
inline void WriteFrame(LocalState& s) {
  KELMAR_ASSERT(s.frames < s.buffer_size);
  if constexpr (kMixer == kOtherMixer) {
    for (int k = 0; k < kMaxPokeys; ++k) PokeySample[k] = s.pokey_sample[k];
    BufferCounter = s.frames;
    MixPokeys();
    s.frames = BufferCounter;
  } else {
    StoreFrame<kMixer>(s.buffer, s.frames, FrameOf<kMixer>(s.pokey_sample));
    ++s.frames;
  }
}

// The next sample comes after the whole number of cycles that brings the remainder
// accumulator up to one second's worth (40 or 41 cycles at 44100 Hz). Once the accumulator
// is below SampleRate it stays there, and that number is interval_base or one more: one
// more exactly while the accumulator is below long_limit.
inline void ScheduleNextSample(LocalState& s) {
  if (static_cast<uint32_t>(s.add) < static_cast<uint32_t>(s.rate)) {
    // Arithmetic instead of a select: the pattern of long and short intervals is irregular.
    const int32_t longer = s.add < s.long_limit ? 1 : 0;
    s.add = s.add - s.long_limit + (s.rate & -longer);
    s.sample_due = s.now + s.interval_base + longer;
    return;
  }
  const int32_t need = kMachineCyclesPerSecond - s.add;
  const int32_t interval = need > 0 ? (need + s.rate - 1) / s.rate : 0;
  s.add += interval * s.rate - kMachineCyclesPerSecond;
  s.sample_due = s.now + interval;
}

// Returns false, leaving the sample due, when the buffer is already full.
template <int kChips, Mixer kMixer, bool kDetached>
inline bool SampleEvent(LocalState& s) {
  if (s.frames >= s.buffer_size) return false;
  for (int k = 0; k < kChips; ++k) s.pokey_sample[k] = s.wave_to_sum[k] + s.ramp_part[k];
  AddDetached<kChips, kDetached>(s, s.pokey_sample);
  WriteFrame<kMixer>(s);
  ScheduleNextSample(s);
  CarryRampsToNextSample(s);
  return true;
}

// With no ramp lasting until the next sample, the levels stay at WaveTo until the next
// channel event (or the player's register writes), so every sample due before then gives
// the same frame.
template <int kChips, Mixer kMixer, bool kDetached>
inline void RepeatSettledFrames(LocalState& s, Clock next_channel_event) {
  // Samples due on the cycle of the channel event wait for it; those due with the player
  // timer come before it. The time is tested first: with channel events closer together
  // than samples it alone decides, while whether a ramp lasts follows the noise.
  const Clock last = next_channel_event - 1 < s.player_due ? next_channel_event - 1 : s.player_due;
  if (s.sample_due > last || s.ramps_at_sample != 0 || s.frames >= s.buffer_size) return;
  // At least one frame follows, so the sums can be those of the repeated frames.
  for (int k = 0; k < kChips; ++k) s.pokey_sample[k] = s.wave_to_sum[k];
  if constexpr (kDetached) {
    // The frames' times in closed form: how many come up to `last` is known at once, and the
    // loop over them carries only the detached channels' running sums.
    const uint32_t first = s.frames - s.detached_first;
    const Clock until = last < s.detached_end ? last : s.detached_end;
    uint32_t after = DetachedFrameAt(s, until + 1);
    if (after > s.detached_frames) after = s.detached_frames;
    KELMAR_ASSERT(after > first);
    uint8_t* const buffer = s.buffer;
    const uint32_t frames = s.frames;
    const uint32_t main[kMaxPokeys] = {s.pokey_sample[0], s.pokey_sample[1]};
    uint32_t detached[kMaxPokeys] = {s.detached_sum[0], s.detached_sum[1]};
    for (uint32_t at = first; at < after; ++at) {
      uint32_t sums[kMaxPokeys];
      for (int k = 0; k < kChips; ++k) {
        detached[k] += DetachedDelta[k][at];
        sums[k] = main[k] + detached[k];
      }
      StoreFrame<kMixer>(buffer, frames + (at - first), FrameOf<kMixer>(sums));
    }
    for (int k = 0; k < kChips; ++k) {
      s.detached_sum[k] = detached[k];
      s.pokey_sample[k] = main[k] + detached[k];
    }
    s.now = DetachedFrameTime(s, after - 1);
    s.sample_due = DetachedFrameTime(s, after);
    s.add =
        static_cast<int32_t>(static_cast<uint32_t>(s.first_sample_add) +
                             static_cast<uint32_t>(s.sample_due - s.first_sample) * kDetachedRate -
                             after * static_cast<uint32_t>(kMachineCyclesPerSecond));
    s.frames = static_cast<uint16_t>(frames + (after - first));
    return;
  }
  if constexpr (kMixer != kOtherMixer) {
    if (static_cast<uint32_t>(s.add) < static_cast<uint32_t>(s.rate)) {
      // The loop runs on locals: a store into the caller's buffer might, for all the
      // compiler knows, change the state's fields, which it would then reload every frame.
      const uint32_t frame = FrameOf<kMixer>(s.pokey_sample);
      uint8_t* const buffer = s.buffer;
      const uint32_t size = s.buffer_size;
      const int32_t rate = s.rate;
      const int32_t long_limit = s.long_limit;
      const Clock base = s.interval_base;
      uint32_t frames = s.frames;
      int32_t add = s.add;
      Clock due = s.sample_due;
      Clock now;
      // The detached channels' share changes from frame to frame.
      uint32_t detached[kMaxPokeys] = {s.detached_sum[0], s.detached_sum[1]};
      do {
        now = due;
        KELMAR_ASSERT(frames < size);
        if constexpr (kDetached) {
          const uint32_t at = frames - s.detached_first;
          KELMAR_ASSERT(at < s.detached_frames);
          uint32_t sums[kMaxPokeys];
          for (int k = 0; k < kChips; ++k) {
            detached[k] += DetachedDelta[k][at];
            sums[k] = s.pokey_sample[k] + detached[k];
          }
          StoreFrame<kMixer>(buffer, frames, FrameOf<kMixer>(sums));
        } else {
          StoreFrame<kMixer>(buffer, frames, frame);
        }
        ++frames;
        const int32_t longer = add < long_limit ? 1 : 0;
        add = add - long_limit + (rate & -longer);
        due = now + base + longer;
      } while (due <= last && frames < size);
      if constexpr (kDetached) {
        for (int k = 0; k < kChips; ++k) {
          s.detached_sum[k] = detached[k];
          s.pokey_sample[k] += detached[k];
        }
      }
      s.now = now;
      s.frames = static_cast<uint16_t>(frames);
      s.add = add;
      s.sample_due = due;
      return;
    }
  }
  // The detached channels run only where the accumulator stays below the rate.
  KELMAR_ASSERT(!kDetached);
  do {
    s.now = s.sample_due;
    WriteFrame<kMixer>(s);
    ScheduleNextSample(s);
  } while (s.sample_due <= last && s.frames < s.buffer_size);
}

// The fast lane with one noisy member, such as a hi-hat on noise at the shortest divider, at
// sample intervals as long as a ramp: every other channel's ramp is over after the next
// sample, and their levels then stay at WaveTo until `others`, so a frame is their sum (with
// their ramps' parts at the next sample) and the member's present level. The member's events and
// the samples run on locals, without the bookkeeping of ramp parts, until `others` or the player
// timer. The member is due now. Returns false when a sample finds the buffer full.
template <int kChips, Mixer kMixer, bool kDetached>
inline bool RunSoloLane(LocalState& s, int c, Clock others) {
  const int k = c >> 2;
  // Both events and samples go on while due before `others` and not after the player timer;
  // at equal times the member goes before the sample.
  const Clock last = others - 1 < s.player_due ? others - 1 : s.player_due;
  const uint8_t* const verdicts = s.flip_table[c];
  const bool draws = s.draws[c];
  const int32_t volume = s.volume_level[c];
  const Clock period = s.period[c];
  const uint32_t step = s.period_step[c];
  uint32_t sums[kMaxPokeys] = {s.wave_to_sum[0], kChips > 1 ? s.wave_to_sum[1] : 0u};
  uint32_t phase = s.phase_due[c];
  NoisyRamp ramp = {s.wave_from[c], s.wave_to[c], s.ramp_start[c], s.state[c]};
  Clock due = s.now;
  Clock sample_due = s.sample_due;
  int32_t add = s.add;
  uint32_t frames = s.frames;
  uint32_t flipped = 0;
  bool wrote = false;
  bool room = true;
  uint32_t written[kMaxPokeys] = {0, 0};
  // The other channels' ramp parts at the next sample, the last ones in this lane.
  const uint32_t own_part = s.part_due[c] == s.sample_due ? s.ramp_part_of[c] : 0u;
  uint32_t others_parts[kMaxPokeys] = {s.ramp_part[0], kChips > 1 ? s.ramp_part[1] : 0u};
  others_parts[k] -= own_part;
  uint32_t detached[kMaxPokeys] = {s.detached_sum[0], s.detached_sum[1]};
  for (;;) {
    if (due <= sample_due) {
      if (due > last) break;
      const uint32_t random = draws ? DrawRandom() : 1u;
      const uint32_t flips = verdicts[phase] & random & 1u;
      sums[k] += FlipNoisy(s, ramp, flips, volume, due);
      flipped |= flips;
      phase = AdvancePhase(phase, step);
      due += period;
    } else {
      if (sample_due > last) break;
      if (frames >= s.buffer_size) {
        s.now = sample_due;
        room = false;
        break;
      }
      uint32_t frame_sums[kMaxPokeys] = {sums[0] + others_parts[0], sums[1] + others_parts[1]};
      others_parts[0] = others_parts[1] = 0;
      frame_sums[k] += NoisyPart(s, ramp, sample_due);
      if constexpr (kDetached) {
        const uint32_t at = frames - s.detached_first;
        KELMAR_ASSERT(at < s.detached_frames);
        for (int chip = 0; chip < kChips; ++chip) {
          detached[chip] += DetachedDelta[chip][at];
          frame_sums[chip] += detached[chip];
        }
      }
      StoreFrame<kMixer>(s.buffer, frames, FrameOf<kMixer>(frame_sums));
      ++frames;
      written[0] = frame_sums[0];
      written[1] = frame_sums[1];
      wrote = true;
      const int32_t longer = add < s.long_limit ? 1 : 0;
      add = add - s.long_limit + (s.rate & -longer);
      sample_due += s.interval_base + longer;
    }
  }
  s.wave_to_sum[0] = sums[0];
  if constexpr (kChips > 1) s.wave_to_sum[1] = sums[1];
  if constexpr (kDetached) {
    for (int chip = 0; chip < kChips; ++chip) s.detached_sum[chip] = detached[chip];
  }
  s.phase_due[c] = static_cast<uint16_t>(phase);
  s.state[c] = ramp.state;
  s.wave_from[c] = ramp.from;
  s.wave_to[c] = ramp.to;
  s.ramp_start[c] = ramp.start;
  if (flipped) s.ramp_row[c] = nullptr;
  s.at_rest[c] = (volume | ramp.from | ramp.to) == 0;
  s.sample_due = sample_due;
  s.add = add;
  s.frames = static_cast<uint16_t>(frames);
  if (wrote) {
    for (int chip = 0; chip < kChips; ++chip) s.pokey_sample[chip] = written[chip];
  }
  // The ramp parts at the next sample: the member's, and the others' while no sample came.
  const uint32_t part = NoisyPart(s, ramp, sample_due);
  s.ramp_part[0] = others_parts[0];
  s.ramp_part[1] = others_parts[1];
  s.ramp_part[k] += part;
  s.ramp_part_of[c] = part;
  s.part_due[c] = sample_due;
  SetDeadline(s.channel_due, c, due);
  return room;
}

// Whether RunSoloLane may take the lane of member c.
inline bool SoloLaneFits(const LocalState& s, int c) {
  return s.long_intervals && s.noisy[c] && !s.at_rest[c];
}

// The fast lane: channels with the shortest period, due at the same instants and touching no
// other channel, such as a hi-hat on noise at the shortest divider and the silent channels
// a player leaves at AUDF 0 (one event every 28 cycles each). Their events and the samples
// are merged here with one shared deadline, without a search over all deadlines per
// instant, until another channel is due (also at the same instant, which the general loop
// then orders) or the player timer. `members` are due now. Returns false when a sample
// finds the buffer full.
template <int kChips, Mixer kMixer, bool kSse41, bool kDetached>
inline bool RunLane(LocalState& s, uint32_t members) {
  constexpr int kChannels = 4 * kChips;
  const Clock others = EarliestDeadlineOutside<kChannels, kSse41>(s.channel_due, members);
  if constexpr (kMixer != kOtherMixer) {
    if ((members & (members - 1)) == 0 && SoloLaneFits(s, __builtin_ctz(members))) {
      return RunSoloLane<kChips, kMixer, kDetached>(s, __builtin_ctz(members), others);
    }
  }
  const Clock period = s.lane_period;
  Clock due = s.now;
  bool room = true;
  for (;;) {
    if (due < others && due <= s.sample_due && due <= s.player_due) {
      s.now = due;
      for (uint32_t m = members; m != 0; m &= m - 1) {
        const int c = __builtin_ctz(m);
        const uint32_t phase = s.phase_due[c];
        Flip(s, c, phase);
        s.phase_due[c] = static_cast<uint16_t>(AdvancePhase(phase, s.period_step[c]));
      }
      due += period;
    } else if (s.sample_due < others && s.sample_due <= s.player_due) {
      s.now = s.sample_due;
      if (!SampleEvent<kChips, kMixer, kDetached>(s)) {
        room = false;
        break;
      }
      RepeatSettledFrames<kChips, kMixer, kDetached>(s, due < others ? due : others);
    } else {
      break;
    }
  }
  SetDeadlines<kChannels>(s.channel_due, members, due);
  return room;
}

template <int kChips, Mixer kMixer, bool kSse41, bool kDetached>
inline uint8_t Run(LocalState& s) {
  constexpr int kChannels = 4 * kChips;
  // Channel deadlines change only at channel events, so the earliest one is looked for again
  // only after channel events, not after every sample.
  Clock channel_time = EarliestDeadline<kChannels, kSse41>(s.channel_due);
  for (;;) {
    // At equal times the channels go before the sample clock, the sample clock before the
    // player timer.
    if (channel_time <= s.sample_due && channel_time <= s.player_due) {
      s.now = channel_time;
      // Every channel due now, lowest number first. An event moves only its own deadline
      // and, for the high channel of a joined pair, its low channel's, always past this
      // instant, so the channels due now are known before the first of them is handled.
      uint32_t due = ChannelsDueAt<kChannels>(s.channel_due, channel_time);
      if ((due & ~s.lane_channels) == 0) {
        if (!RunLane<kChips, kMixer, kSse41, kDetached>(s, due)) return kBufferFull;
        channel_time = EarliestDeadline<kChannels, kSse41>(s.channel_due);
        continue;
      }
      do {
        ChannelEvent(s, __builtin_ctz(due));
        due &= due - 1;
      } while (due);
      channel_time = EarliestDeadline<kChannels, kSse41>(s.channel_due);
    } else if (s.sample_due <= s.player_due) {
      s.now = s.sample_due;
      if (!SampleEvent<kChips, kMixer, kDetached>(s)) return kBufferFull;
      RepeatSettledFrames<kChips, kMixer, kDetached>(s, channel_time);
    } else {
      s.now = s.player_due;
      return kPlayerCallDue;
    }
  }
}

// The fast lane takes the channels with the shortest period among those whose events touch
// no other channel, when that period is short enough for the lane to pay.
void ChooseLane(LocalState& s) {
  constexpr int32_t kLongestLanePeriod = 64;
  s.lane_channels = 0;
  s.lane_period = kLongestLanePeriod + 1;
  for (int c = 0; c < NumberOfChannels; ++c) {
    const bool fits = s.extra[c] == 0 && ((s.idle_channels | s.detached) >> c & 1) == 0;
    if (fits && s.period[c] < s.lane_period) s.lane_period = s.period[c];
  }
  for (int c = 0; c < NumberOfChannels; ++c) {
    const bool fits = s.extra[c] == 0 && ((s.idle_channels | s.detached) >> c & 1) == 0;
    if (fits && s.period[c] == s.lane_period) s.lane_channels |= 1u << c;
  }
}

// The ties of a chip's AUDCTL between its channels, one bit each: position 2 filtering 0,
// 3 filtering 1, the pair 0 and 1, the pair 2 and 3.
inline uint32_t GroupTies(uint8_t audctl) {
  return (audctl & 0x04 ? 1u : 0u) | (audctl & 0x02 ? 2u : 0u) | (audctl & 0x10 ? 4u : 0u) |
         (audctl & 0x08 ? 8u : 0u);
}

// By the ties: for each position, the positions of its group, one bit each.
constexpr auto kGroupsOf = [] {
  constexpr uint8_t kTied[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};
  std::array<std::array<uint8_t, 4>, 16> groups{};
  for (uint32_t ties = 0; ties < 16; ++ties) {
    for (int p = 0; p < 4; ++p) {
      uint8_t group = static_cast<uint8_t>(1u << p);
      for (int pass = 0; pass < 4; ++pass) {
        for (int tie = 0; tie < 4; ++tie) {
          const uint8_t both = static_cast<uint8_t>(1u << kTied[tie][0] | 1u << kTied[tie][1]);
          if ((ties >> tie & 1) && (group & both)) group = static_cast<uint8_t>(group | both);
        }
      }
      groups[ties][p] = group;
    }
  }
  return groups;
}();

// Takes the groups of channels that draw nothing out of the event loop (see RunDetached),
// where the call allows it.
void ChooseDetached(LocalState& s) {
  s.detached = 0;
  const bool known_mixer =
      NumberOfPokeys > 1 ? MixMode == kMixStereo || MixMode == kMixMono || MixMode == kMixMonoMixed
                         : MixMode == kMixMono;
  const uint32_t room = s.frames < s.buffer_size ? s.buffer_size - s.frames : 0u;
  if (SampleRate != kDetachedRate || !s.long_intervals || !known_mixer ||
      room > kMostDetachedFrames) {
    return;
  }
  // Channels that stay in the loop: the drawing ones, and those the loop already leaves out
  // or wakes.
  uint32_t stay = s.idle_channels | s.silent_channels | s.sleepers;
  for (int c = 0; c < NumberOfChannels; ++c) {
    if (s.draws[c]) stay |= 1u << c;
  }
  for (int k = 0; k < NumberOfPokeys; ++k) {
    const uint8_t* const groups = kGroupsOf[GroupTies(AUDCTL[k])].data();
    for (int p = 0; p < 4; ++p) {
      const uint32_t group = static_cast<uint32_t>(groups[p]) << (4 * k);
      if ((group & stay) == 0) s.detached |= 1u << (4 * k + p);
    }
  }
  for (uint32_t m = s.detached; m != 0; m &= m - 1) {
    const int c = __builtin_ctz(m);
    const int k = c >> 2;
    s.detached_due[c] = s.channel_due[c];
    s.channel_due[c] = kNever;
    s.wave_to_sum[k] -= static_cast<uint32_t>(s.wave_to[c]);
    if (s.part_due[c] == s.sample_due) s.ramp_part[k] -= s.ramp_part_of[c];
    s.part_due[c] = -1;
    s.ramp_part_of[c] = 0;
    s.ramps_at_sample &= ~(1u << c);
  }
}

void Load(LocalState& s) {
  s.now = 0;
  for (int k = 0; k < kMaxPokeys; ++k) s.wave_to_sum[k] = s.ramp_part[k] = 0;
  for (int c = 0; c < kMaxChannels; ++c) s.ramp_part_of[c] = 0, s.part_due[c] = -1;
  s.ramps_at_sample = 0;
  s.sample_due = FreqCounterPlayer;
  BuildFlipTable();
  BuildStepRamps();
  for (int c = 0; c < NumberOfChannels; ++c) {
    const int k = c >> 2;
    s.channel_due[c] = FreqCounterChannel[c];
    // The pattern phases at the deadline, as the step-by-step loop would read them there.
    const uint32_t due = static_cast<uint32_t>(FreqCounterChannel[c]);
    s.phase_due[c] = static_cast<uint16_t>(
        JointPhase((Poly4Counter[k] + due) % 15, (Poly5Counter[k] + due) % 31));
    s.ramp_start[c] = -static_cast<Clock>(FreqCounterChannelPast[c]);
    const uint8_t ctl = AUDCTL[k];
    s.flip_table[c] = FlipTable[c & 3][kPatternOf[AUDC[c] >> 4]];
    s.draws[c] = kDrawsOf[AUDC[c] >> 4];
    s.noisy[c] = NoisyOf(AUDC[c] >> 4);
    s.volume_level[c] = static_cast<int32_t>((AUDC[c] & 15u) << 26);
    s.period[c] = FreqCounterChannelAdd[c];
    s.period_step[c] = PhaseStep(FreqCounterChannelAdd[c]);
    s.join_step[c] = PhaseStep(FreqCounterChannelAddJoin[c]);
    s.join_period[c] = FreqCounterChannelAddJoin[c];
    s.wave_from[c] = WaveFrom[c];
    s.ramp_row[c] = StepRampRow(WaveFrom[c], WaveTo[c]);
    s.wave_to[c] = WaveTo[c];
    s.state[c] = ChannelState[c];
    s.extra[c] = static_cast<uint8_t>(((AudctlTableFiltering[c & 3] & ctl) ? kFilters : 0) |
                                      ((AudctlTableJoinHi[c & 3] & ctl) ? kRestartsLow : 0));
    s.wave_to_sum[k] += static_cast<uint32_t>(WaveTo[c]);
    s.at_rest[c] = (s.volume_level[c] | WaveFrom[c] | WaveTo[c]) == 0;
  }
  s.player_timer = CyclesCounter;
  s.player_due = CyclesCounter < kSlice ? CyclesCounter : kSlice;
  // Every deadline the slice sets lies at most one period past the slice's end.
  for (int c = 0; c < NumberOfChannels; ++c) {
    KELMAR_ASSERT(s.channel_due[c] >= 0 && s.channel_due[c] <= kLongestPeriod);
    KELMAR_ASSERT(s.period[c] > 0 && s.period[c] <= kLongestPeriod);
    KELMAR_ASSERT(s.join_period[c] >= 0 && s.join_period[c] <= kLongestPeriod);
  }
  KELMAR_ASSERT(s.sample_due >= 0 && s.player_due >= 0);
  // A volume-only channel never flips; unless it filters or restarts another channel, its
  // events change nothing.
  // One that filters only (and is not the restarted low channel of a pair, whose restart
  // must follow its own event at the same instant) matters only while the filtered channel
  // is at 1.
  s.idle_channels = 0;
  s.silent_channels = 0;
  s.sleepers = 0;
  s.asleep = 0;
  for (int c = 0; c < NumberOfChannels; ++c) {
    s.idle_due[c] = s.channel_due[c];
    const int p = c & 3;
    const uint8_t ctl = AUDCTL[c >> 2];
    const bool filtered = p < 2 && (AudctlTableFiltering[p + 2] & ctl) != 0;
    const bool restarted = (AudctlTableJoinLo[p] & ctl) != 0;
    if (kPatternOf[AUDC[c] >> 4] != kNone && s.at_rest[c] && !s.draws[c] && s.extra[c] == 0 &&
        !filtered && !restarted) {
      // A channel at rest that draws nothing, filters and restarts no channel and is
      // filtered and restarted by none: its flips change only its state and ramp age, which
      // nothing reads before the call ends.
      s.idle_channels |= 1u << c;
      s.silent_channels |= 1u << c;
      s.channel_due[c] = kNever;
      continue;
    }
    if (kPatternOf[AUDC[c] >> 4] != kNone || s.draws[c]) continue;
    if (s.extra[c] == 0) {
      s.idle_channels |= 1u << c;
      s.channel_due[c] = kNever;
    } else if (s.extra[c] == kFilters && !restarted) {
      s.sleepers |= 1u << c;
      // The filtered channel's flips wake it, so that channel stays in the general loop (out
      // of the fast lane), which looks for the earliest deadline after every event.
      s.extra[c - 2] |= kWakesFilter;
      if (s.state[c - 2] == 0) {
        s.asleep |= 1u << c;
        s.channel_due[c] = kNever;
      }
    }
  }
  s.interval_base = kMachineCyclesPerSecond / static_cast<int32_t>(SampleRate);
  s.long_intervals = false;  // until the ramps at the first sample are known
  s.long_limit = kMachineCyclesPerSecond - s.interval_base * static_cast<int32_t>(SampleRate);
  s.rate = static_cast<int32_t>(SampleRate);
  s.add = FreqCounterPlayerAdd;
  s.frames = BufferCounter;
  s.buffer = BufferPointer;
  s.buffer_size = BufferSize;
  for (int k = 0; k < kMaxPokeys; ++k) s.pokey_sample[k] = PokeySample[k];
  for (int i = 0; i < kSmoothSteps; ++i) s.smooth[i] = static_cast<double>(SmoothTable[i]);
  for (int c = 0; c < NumberOfChannels; ++c) SetRampPart<false>(s, c);
  // The accumulator below the rate, as it stays once a sample was scheduled: every interval
  // is then interval_base or one more.
  s.long_intervals = s.interval_base >= kSmoothSteps &&
                     static_cast<uint32_t>(s.add) < static_cast<uint32_t>(s.rate);
  ChooseDetached(s);
  ChooseLane(s);
}

void Store(const LocalState& s) {
  for (int c = 0; c < NumberOfChannels; ++c) {
    Clock due = s.channel_due[c];
    Clock ramp_start = s.ramp_start[c];
    uint8_t state = s.state[c];
    if (s.silent_channels >> c & 1) {
      // Its events up to now, with the verdicts the event loop would have found.
      const uint8_t* const verdicts = s.flip_table[c];
      uint32_t phase = s.phase_due[c];
      for (due = s.idle_due[c]; due <= s.now; due += s.period[c]) {
        const uint32_t flips = verdicts[phase];
        state = static_cast<uint8_t>(state ^ flips);
        ramp_start = flips ? due : ramp_start;
        phase = AdvancePhase(phase, s.period_step[c]);
      }
    } else if (s.detached >> c & 1) {
      due = s.detached_due[c];
    } else if ((s.idle_channels | s.asleep) >> c & 1) {
      // The first of its events after now: those up to now have passed without an effect.
      due = s.idle_due[c];
      if (due <= s.now) due += ((s.now - due) / s.period[c] + 1) * s.period[c];
    }
    FreqCounterChannel[c] = static_cast<int32_t>(due - s.now);
    const Clock age = s.now - ramp_start;
    FreqCounterChannelPast[c] = static_cast<int32_t>(age < kSmoothSteps ? age : kSmoothSteps);
    WaveFrom[c] = s.wave_from[c];
    WaveTo[c] = s.wave_to[c];
    ChannelState[c] = state;
  }
  FreqCounterPlayer = static_cast<int32_t>(s.sample_due - s.now);
  FreqCounterPlayerAdd = s.add;
  BufferCounter = s.frames;
  for (int k = 0; k < kMaxPokeys; ++k) PokeySample[k] = s.pokey_sample[k];
  CyclesCounter = s.player_timer - s.now;
  const uint32_t elapsed = static_cast<uint32_t>(s.now);
  for (int k = 0; k < NumberOfPokeys; ++k) {
    Poly4Counter[k] = static_cast<uint32_t>((Poly4Counter[k] + elapsed) % 15);
    Poly5Counter[k] = static_cast<uint32_t>((Poly5Counter[k] + elapsed) % 31);
  }
}

// The loop's working state, in one object whose address never leaves this file: the compiler
// then knows that rand() and the stores into the caller's buffer leave it alone, and keeps
// its values in registers across them instead of storing and reloading them.
LocalState State;

template <int kChips, Mixer kMixer, bool kSse41>
uint8_t RunKnownMixer(LocalState& s) {
  if (s.detached == 0) return Run<kChips, kMixer, kSse41, false>(s);
  RunDetached(s);
  const uint8_t result = Run<kChips, kMixer, kSse41, true>(s);
  KELMAR_ASSERT(s.frames - s.detached_first == s.detached_frames);
  return result;
}

template <bool kSse41>
uint8_t RunSlice() {
  LocalState& s = State;
  if (NumberOfPokeys > 1) {
    switch (MixMode) {
      case kMixStereo:
        return RunKnownMixer<2, kStereo, kSse41>(s);
      case kMixMonoMixed:
        return RunKnownMixer<2, kMonoMixed, kSse41>(s);
      case kMixMono:
        return RunKnownMixer<2, kMono, kSse41>(s);
      default:
        return Run<2, kOtherMixer, kSse41, false>(s);
    }
  }
  // With one chip only mono is in the contract; the other mixers, which read both chips'
  // sums, go through the mixer call.
  return MixMode == kMixMono ? RunKnownMixer<1, kMono, kSse41>(s)
                             : Run<1, kOtherMixer, kSse41, false>(s);
}

#if defined(__SSE2__)
__attribute__((target("sse4.1"), flatten)) uint8_t RunSliceSse41() {
  return RunSlice<true>();
}

const bool HasSse41 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") != 0;
}();

uint8_t RunFastestSlice() {
  return HasSse41 ? RunSliceSse41() : RunSlice<false>();
}
#else
uint8_t RunFastestSlice() {
  return RunSlice<false>();
}
#endif

}  // namespace

uint8_t EmulatePokeys() {
  for (;;) {
    Load(State);
    const uint8_t result = RunFastestSlice();
    Store(State);
    if (result != kPlayerCallDue || CyclesCounter == 0) {
      EndDraws();
      return result;
    }
  }
}
