// The event loop's working state and what both of its parts read: the clock, the pattern
// tables, and the ramp formula on the loop's copy of SmoothTable. Private to the emulator's
// event loop: only pokey_emulate.cpp includes it, directly and through pokey_detached.h.
// Everything here has internal linkage, as the loop's own code, and each call of the loop
// holds its working state in a local object whose address never leaves the call: the compiler
// then sees every use of it and keeps it in registers across rand() and the buffer stores (in
// WebAssembly the object has a fixed address instead: see EmulateCall).
#pragma once
#include <array>
#include <cstdint>

#include "kelmar_assert.h"
#include "pokey_loop_random.h"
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
constexpr uint32_t kPhases = kPatternPhases;

// Which pattern bits a distortion asks for, by AUDC & 0xF0 (distortion and volume-only bit).
// The random distortions also take a draw at every event.
enum PatternKind : uint8_t { kNone, kAll, kPoly4, kPoly5, kPoly4And5 };
static_assert(kPoly4And5 + 1 == kPatternKinds, "PokeyState::FlipTable has a row per kind");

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

inline uint32_t Bit(uint32_t value, uint32_t n) {
  return (value >> n) & 1u;
}

// The state's FlipTable, a byte per phase so that a verdict is one load, for the Poly4Value
// and Poly5Value it has now.
inline void BuildFlipTable(PokeyState& pokey) {
  if (pokey.FlipTableBuilt && pokey.FlipTablePoly4 == pokey.Poly4Value &&
      pokey.FlipTablePoly5 == pokey.Poly5Value) {
    return;
  }
  for (uint32_t p = 0; p < 4; ++p) {
    for (uint32_t q = 0; q < kPhases; ++q) {
      const uint32_t poly4 = Bit(pokey.Poly4Value, (q % 15 + p) % 15);
      const uint32_t poly5 = Bit(pokey.Poly5Value, (q % 31 + p) % 31);
      const uint32_t verdict[kPatternKinds] = {0, 1, poly4, poly5, poly4 & poly5};
      for (int kind = 0; kind < kPatternKinds; ++kind) {
        pokey.FlipTable[p][kind][q] = static_cast<uint8_t>(verdict[kind]);
      }
    }
  }
  pokey.FlipTablePoly4 = pokey.Poly4Value;
  pokey.FlipTablePoly5 = pokey.Poly5Value;
  pokey.FlipTableBuilt = true;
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

// The detached channels (pokey_detached.h) run at this rate, for calls of at most this many
// frames.
constexpr uint32_t kDetachedRate = 44100;
constexpr uint32_t kMostDetachedFrames = 1024;

// Whether the loop writes two chips' mono and mono-mixed frames itself. The browser plays two
// chips in stereo only: its module leaves those mixers to the mixer call, which keeps it the
// size of two instances fewer (four with the channels' levels).
#if defined(__wasm__)
constexpr bool kLoopMixesTwoChipsToMono = false;
#else
constexpr bool kLoopMixesTwoChipsToMono = true;
#endif

// Whether the state's mixer is one the loop writes itself (the others are called through
// MixPokeys): with one chip only mono is in the contract.
inline bool HasKnownMixer(const PokeyState& pokey) {
  const uint8_t mode = pokey.MixMode;
  if (pokey.NumberOfPokeys == 1) return mode == kMixMono;
  return mode == kMixStereo ||
         (kLoopMixesTwoChipsToMono && (mode == kMixMono || mode == kMixMonoMixed));
}

// The loop's running sums, one per slot: a chip's channels added up (the mix alone), or one
// per channel (kVoices: the mix and each channel's own level, see SetChannelLevels). The chip
// sums are then the sums of their channels' slots: both wrap modulo 2^32, so the order of the
// additions does not matter.
template <bool kVoices>
constexpr int SlotOf(int c) {
  return kVoices ? c : c >> 2;
}
template <int kChips, bool kVoices>
constexpr int kSlots = kVoices ? 4 * kChips : kChips;

struct LocalState {
  PokeyState* pokey;  // the state the call works for
  // The song's generator while the call runs: a fresh one is stepped here and given back when
  // the call ends (nothing else draws meanwhile); the C library's kind calls rand().
  LoopRandom random;
  const StepRampRows* step_ramps;  // the state's StepRamps
  Clock now;
  alignas(16) Clock channel_due[kMaxChannels];
  Clock ramp_start[kMaxChannels];         // now - FreqCounterChannelPast
  const int32_t* ramp_row[kMaxChannels];  // StepRampRow of the ramp from WaveFrom to WaveTo
  Clock sample_due;
  Clock player_due;                    // the player timer, or the end of the slice
  int32_t player_timer;                // CyclesCounter at the start of the slice
  uint32_t wave_to_sum[kMaxChannels];  // the slot's WaveTo (see SlotOf)
  uint32_t ramp_part[kMaxChannels];    // the slot's ramp_part_of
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
  bool solo_lanes;           // long_intervals, with the solo lane on (see RunSoloLane)
  bool four_frames;          // the stereo writer of four frames at a time is on
  bool voice_four_frames;    // the writer of four frames with the levels is on
  // The last instant of a run of settled frames (RepeatSettledFrames): the player timer, or
  // -1 with such runs off.
  Clock settled_until;
  // Working copies of the state's fields that the loop touches, written back by Store: the
  // loop then addresses everything from one base, and no store into the caller's buffer can
  // change them.
  int32_t wave_from[kMaxChannels];
  int32_t wave_to[kMaxChannels];
  uint8_t state[kMaxChannels];          // ChannelState
  uint32_t pokey_sample[kMaxChannels];  // the slots' sums at the last frame written
  // ChannelLevels, for the known mixers; null: the loop keeps one slot per chip.
  uint32_t* levels;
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
  uint32_t detached_sum[kMaxChannels];  // the slot's detached levels at the last frame added up
  // Per detached channel: the frame where its last ramp added a part, and that part.
  uint32_t part_frame[kMaxChannels];
  uint32_t part_value[kMaxChannels];
  // Per slot, entry i: the change of the detached channels' summed level from frame i - 1 of
  // the call to frame i, so that a frame's share is a running sum. Entry detached_frames (and
  // the one after it) takes the changes that no frame of the call sees.
  uint32_t detached_delta[kMaxChannels][kMostDetachedFrames + 2];
};

constexpr uint8_t kFilters = 1;      // filters channel c - 2
constexpr uint8_t kRestartsLow = 2;  // high channel of a joined pair
constexpr uint8_t kWakesFilter = 4;  // filtered by a sleeper (see LocalState::sleepers)

// The level of channel c at `when`, where a new ramp starts. Most channels flip at intervals
// longer than a ramp, and their previous ramp is then over: a branch that is seldom guessed
// wrong, and saves the lookup.
inline int32_t LevelWhen(const LocalState& s, int c, Clock when) {
  return RampLevelOrEnd(s.wave_from[c], s.wave_to[c], s.ramp_row[c], when - s.ramp_start[c],
                        s.smooth);
}

// The time of the sample after one due at `due`, the sample clock's accumulator `add` below
// the rate, where it stays once a sample was scheduled (see ScheduleNextSample): interval_base
// cycles later, one more while the accumulator is below long_limit; `add` moves on to that
// sample. Arithmetic instead of a select: the pattern of long and short intervals is irregular.
// The callers' values (the state's fields, or a loop's locals) by reference, so that each is
// read where the formula reads it: passed by value, the state's fields were loaded before it,
// which changed the event loop's code around every sample.
inline Clock NextSampleTime(const Clock& due, int32_t& add, const Clock& interval_base,
                            const int32_t& long_limit, const int32_t& rate) {
  const int32_t longer = add < long_limit ? 1 : 0;
  add = add - long_limit + (rate & -longer);
  return due + interval_base + longer;
}

// Whether a channel flips at its event: its pattern's verdict at the event's joint phase
// (`verdicts` is its flip_table, whose entries are 0 or 1). The channels that draw nothing
// (the detached ones, the idle ones counted at a call's end) take it as it is.
inline uint32_t FlipVerdict(const uint8_t* verdicts, uint32_t phase) {
  return verdicts[phase];
}

// For a channel that may draw: also the lowest bit of `random`, the draw a random distortion
// makes at every event whatever the pattern says, or 1. The callers draw before they call,
// so that the pattern's table is not held across a call of rand().
inline uint32_t FlipVerdict(const uint8_t* verdicts, uint32_t phase, uint32_t random) {
  return FlipVerdict(verdicts, phase) & random & 1u;
}

// A channel's state after an event with `flips` 0 or 1, and the level that state heads for.
inline uint8_t StateAfter(uint8_t state, uint32_t flips) {
  return static_cast<uint8_t>(state ^ flips);
}

inline int32_t TargetOf(int32_t volume, uint8_t state) {
  return volume & -static_cast<int32_t>(state);
}

}  // namespace
