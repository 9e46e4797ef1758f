// The event-driven time loop: channel events, sample events and the player timer.
//
// Within one call, time runs on a local clock (cycles since the call began): every countdown
// becomes an absolute deadline and every ramp age a start time, so that a pass costs the
// handling of one event instead of an update of every counter. The state's fields are written
// back, exactly as the step-by-step countdowns would have left them, before the call returns,
// so the register writes between calls see the usual state.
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
//
// At 44100 Hz, groups of channels that draw nothing run apart from the loop, over the whole
// call before it (pokey_detached.h); the frame writers add their share frame by frame.
#include <bit>
#include <cstdlib>

#include "kelmar_assert.h"
#include "pokey.h"
#include "pokey_coverage_marks.h"
#include "pokey_deadlines.h"
#include "pokey_detached.h"
#include "pokey_fast_paths.h"
#include "pokey_loop_state.h"
#include "pokey_state.h"
#include "pokey_step_ramps.h"

namespace {

// kSteps: with StepRamps where the levels allow. That choice is a branch, which a channel whose
// ramps start while others run, as noise at the shortest dividers does, would make at random;
// such channels take the formula.
template <bool kSteps>
inline int32_t LevelAt(const LocalState& s, int c, Clock when) {
  const Clock age = when - s.ramp_start[c];
  if constexpr (!kSteps) {
    return RampLevelMasked(s.wave_from[c], s.wave_to[c], kFormula, age, s.smooth);
  } else {
    // RampLevelMasked's mask written out, in this order: through the helper, GCC allocated
    // the registers around every new ramp otherwise, which cost mpt_1004_fast 0.19% and
    // mpt_1007_joins 0.13% more instructions.
    const bool done = age >= kSmoothSteps;
    const int32_t ramp =
        RampLevelAt(s.wave_from[c], s.wave_to[c], s.ramp_row[c], RampAgeInTable(age), s.smooth);
    const int32_t take_end = -static_cast<int32_t>(done);
    return (s.wave_to[c] & take_end) | (ramp & ~take_end);
  }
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
  const uint8_t state = StateAfter(ramp.state, flips);
  const int32_t target = TargetOf(volume, state);
  // Its ramps take the formula (see LevelAt).
  const int32_t level = RampLevelMasked(ramp.from, ramp.to, kFormula, now - ramp.start, s.smooth);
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
  return static_cast<uint32_t>(
             RampLevelMasked(ramp.from, ramp.to, kFormula, when - ramp.start, s.smooth)) -
         static_cast<uint32_t>(ramp.to);
}

// The level of channel c now, where a new ramp starts.
inline int32_t LevelNow(const LocalState& s, int c) {
  return LevelWhen(s, c, s.now);
}

// What channel c, with the ramp it has now, adds to its chip's sum of WaveTo at the next
// sample.
template <bool kSteps, bool kVoices>
inline void SetRampPart(LocalState& s, int c) {
  const uint32_t part = static_cast<uint32_t>(LevelAt<kSteps>(s, c, s.sample_due)) -
                        static_cast<uint32_t>(s.wave_to[c]);
  const uint32_t old_part = s.part_due[c] == s.sample_due ? s.ramp_part_of[c] : 0u;
  s.ramp_part[SlotOf<kVoices>(c)] += part - old_part;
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
template <bool kVoices>
inline void StartRamp(LocalState& s, int c, int32_t target) {
  const int32_t from = LevelNow(s, c);
  s.wave_to_sum[SlotOf<kVoices>(c)] +=
      static_cast<uint32_t>(target) - static_cast<uint32_t>(s.wave_to[c]);
  s.wave_from[c] = from;
  s.wave_to[c] = target;
  s.ramp_row[c] = StepRampRow(*s.step_ramps, from, target);
  s.ramp_start[c] = s.now;
  s.at_rest[c] = (s.volume_level[c] | from | target) == 0;
  SetRampPart<true, kVoices>(s, c);
}

// A sleeper back in the search, due at its first event from now on: its events before now
// found the filtered channel at 0 and changed nothing. At the same instant it still comes
// after the filtered channel, whose number is lower.
inline void Wake(LocalState& s, int c) {
  KELMAR_MARK(kMarkSleeperWakes);
  Clock due = s.idle_due[c];
  if (due < s.now) {
    KELMAR_MARK(kMarkSleeperWakesLate);
    due += (s.now - due + s.period[c] - 1) / s.period[c] * s.period[c];
  }
  SetDeadline(s.channel_due, c, due);
  s.asleep &= ~(1u << c);
}

// Whether channel c flips at its event, at the pattern phase of that event, and the flip.
template <bool kVoices>
inline void Flip(LocalState& s, int c, uint32_t phase) {
  // The draw is made at every event of a random distortion, whatever the pattern says; its
  // lowest bit is the random bit. Drawn first, so that little is held across the call.
  const uint32_t random = s.draws[c] ? DrawLoopRandom(s.random) : 1u;
  const uint32_t flips = FlipVerdict(s.flip_table[c], phase, random);
  if (s.at_rest[c]) {
    // Such as the silent channels a player leaves at AUDC 0, which draw at every event: the
    // level stays 0, so neither the sums nor the ramps at the next sample change. Masks, as
    // the flips follow the noise.
    const int32_t take = -static_cast<int32_t>(flips);
    s.state[c] = StateAfter(s.state[c], flips);
    s.ramp_start[c] = (s.now & take) | (s.ramp_start[c] & ~take);
  } else if (s.noisy[c]) {
    NoisyRamp ramp = {s.wave_from[c], s.wave_to[c], s.ramp_start[c], s.state[c]};
    s.wave_to_sum[SlotOf<kVoices>(c)] += FlipNoisy(s, ramp, flips, s.volume_level[c], s.now);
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
    SetRampPart<false, kVoices>(s, c);
  } else if (flips) {
    s.state[c] = static_cast<uint8_t>(1 - s.state[c]);
    StartRamp<kVoices>(s, c, TargetOf(s.volume_level[c], s.state[c]));
  }
}

// Adds to `due_now` the channels that the event makes due again at this instant, one bit each:
// the low channel of a joined pair whose restart is 0.
template <bool kVoices>
inline void ChannelEvent(LocalState& s, int c, uint32_t& due_now) {
  const uint32_t phase = s.phase_due[c];
  Flip<kVoices>(s, c, phase);
  if (s.extra[c]) {
    // A sleeper sleeps only while the channel it filters is at 0, so that channel at 1 has
    // just flipped up: the sleeper has something to do again.
    if ((s.extra[c] & kWakesFilter) && (s.asleep >> (c + 2) & s.state[c]) != 0) Wake(s, c + 2);
    if (s.extra[c] & kFilters) {
      const int f = c - 2;
      if (s.state[f] == 1) {
        s.state[f] = 0;
        StartRamp<kVoices>(s, f, 0);
      }
      if (s.sleepers >> c & 1) {
        // The filtered channel is at 0 now: nothing to do until it flips.
        KELMAR_MARK(kMarkSleeperSleeps);
        s.idle_due[c] = s.now + s.period[c];
        s.asleep |= 1u << c;
        SetDeadline(s.channel_due, c, kNever);
        return;
      }
    }
    if (s.extra[c] & kRestartsLow) {
      // The restart of an idle low channel sets the start of its events, but no deadline.
      const uint32_t low = 1u << (c - 1);
      const bool idle = (s.idle_channels & low) != 0;
      const Clock restart = s.now + s.join_period[c - 1];
      s.idle_due[c - 1] = restart;
      SetDeadline(s.channel_due, c - 1, idle ? kNever : restart);
      s.phase_due[c - 1] = static_cast<uint16_t>(AdvancePhase(phase, s.join_step[c - 1]));
      if (restart == s.now && !idle) [[unlikely]] {
        KELMAR_MARK(kMarkRestartOfZero);
        due_now |= low;
      }
    }
  }
  SetDeadline(s.channel_due, c, s.now + s.period[c]);
  s.phase_due[c] = static_cast<uint16_t>(AdvancePhase(phase, s.period_step[c]));
}

// After a sample, the ramps that still last until the next one. With an interval as long as
// a ramp, none does.
template <int kChips, bool kVoices>
inline void CarryRampsToNextSample(LocalState& s) {
  for (int k = 0; k < kSlots<kChips, kVoices>; ++k) s.ramp_part[k] = 0;
  if (s.sample_due - s.now >= kSmoothSteps) {
    s.ramps_at_sample = 0;
    return;
  }
  for (uint32_t ramps = s.ramps_at_sample; ramps != 0; ramps &= ramps - 1) {
    SetRampPart<false, kVoices>(s, __builtin_ctz(ramps));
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

// The frame at `index` of `buffer` from the slots' sums; with kVoices also the channels' own
// levels, into `levels`. The callers in loops pass copies of the state's pointers: a store into
// the buffer might, for all the compiler knows, change the state's fields.
template <int kChips, Mixer kMixer, bool kVoices>
inline void WriteSums(uint8_t* buffer, uint32_t* levels_out, uint32_t index, const uint32_t* sums) {
  if constexpr (!kVoices) {
    StoreFrame<kMixer>(buffer, index, FrameOf<kMixer>(sums));
  } else {
    constexpr int kChannels = 4 * kChips;
    uint32_t chips[kMaxPokeys] = {0, 0};
    for (int c = 0; c < kChannels; ++c) chips[c >> 2] += sums[c];
    StoreFrame<kMixer>(buffer, index, FrameOf<kMixer>(chips));
    // One store each: the sums were just worked out in registers, and a copy of the array
    // would make the compiler store them to the stack and load them back as one vector,
    // which waits for the stores.
    uint32_t* const levels = levels_out + index * kChannels;
    for (int c = 0; c < kChannels; ++c) levels[c] = sums[c];
  }
}

template <int kChips, Mixer kMixer, bool kVoices>
inline void WriteFrame(LocalState& s) {
  KELMAR_ASSERT(s.frames < s.buffer_size);
  if constexpr (kMixer == kOtherMixer) {
    PokeyState& pokey = *s.pokey;
    for (int k = 0; k < kMaxPokeys; ++k) pokey.PokeySample[k] = s.pokey_sample[k];
    pokey.BufferCounter = s.frames;
    pokey.MixPokeys(pokey);
    s.frames = pokey.BufferCounter;
  } else {
    WriteSums<kChips, kMixer, kVoices>(s.buffer, s.levels, s.frames, s.pokey_sample);
    ++s.frames;
  }
}

// The next sample comes after the whole number of cycles that brings the remainder
// accumulator up to one second's worth (40 or 41 cycles at 44100 Hz). Once the accumulator
// is below SampleRate it stays there, and that number is interval_base or one more: one
// more exactly while the accumulator is below long_limit.
inline void ScheduleNextSample(LocalState& s) {
  if (static_cast<uint32_t>(s.add) < static_cast<uint32_t>(s.rate)) {
    s.sample_due = NextSampleTime(s.now, s.add, s.interval_base, s.long_limit, s.rate);
    return;
  }
  const int32_t need = kMachineCyclesPerSecond - s.add;
  const int32_t interval = need > 0 ? (need + s.rate - 1) / s.rate : 0;
  s.add += interval * s.rate - kMachineCyclesPerSecond;
  s.sample_due = s.now + interval;
}

// Returns false, leaving the sample due, when the buffer is already full.
template <int kChips, Mixer kMixer, bool kDetached, bool kVoices>
inline bool SampleEvent(LocalState& s) {
  constexpr int kSlotCount = kSlots<kChips, kVoices>;
  if (s.frames >= s.buffer_size) return false;
  for (int k = 0; k < kSlotCount; ++k) s.pokey_sample[k] = s.wave_to_sum[k] + s.ramp_part[k];
  AddDetached<kSlotCount, kDetached>(s, s.pokey_sample);
  WriteFrame<kChips, kMixer, kVoices>(s);
  ScheduleNextSample(s);
  CarryRampsToNextSample<kChips, kVoices>(s);
  return true;
}

// With no ramp lasting until the next sample, the levels stay at WaveTo until the next
// channel event (or the player's register writes), so every sample due before then gives
// the same frame.
template <int kChips, Mixer kMixer, bool kDetached, bool kVoices>
inline void RepeatSettledFrames(LocalState& s, Clock next_channel_event) {
  constexpr int kSlotCount = kSlots<kChips, kVoices>;
  // Samples due on the cycle of the channel event wait for it; those due with the player
  // timer come before it. The time is tested first: with channel events closer together
  // than samples it alone decides, while whether a ramp lasts follows the noise.
  const Clock last =
      next_channel_event - 1 < s.settled_until ? next_channel_event - 1 : s.settled_until;
  if (s.sample_due > last || s.ramps_at_sample != 0 || s.frames >= s.buffer_size) return;
  // At least one frame follows, so the sums can be those of the repeated frames.
  for (int k = 0; k < kSlotCount; ++k) s.pokey_sample[k] = s.wave_to_sum[k];
  if constexpr (kDetached) {
    KELMAR_MARK(kMarkSettledClosedForm);
    // The frames' times in closed form: how many come up to `last` is known at once, and the
    // loop over them carries only the detached channels' running sums.
    const uint32_t first = s.frames - s.detached_first;
    const Clock until = last < s.detached_end ? last : s.detached_end;
    uint32_t after = DetachedFrameAt(s, until + 1);
    if (after > s.detached_frames) after = s.detached_frames;
    KELMAR_ASSERT(after > first);
    uint8_t* const buffer = s.buffer;
    uint32_t* const levels = s.levels;
    const uint32_t frames = s.frames;
    uint32_t main[kMaxChannels];
    uint32_t detached[kMaxChannels];
    for (int k = 0; k < kSlotCount; ++k)
      main[k] = s.pokey_sample[k], detached[k] = s.detached_sum[k];
    uint32_t at = first;
    if constexpr (kMixer == kStereo && !kVoices) {
      if (s.four_frames) {
        at = WriteDetachedStereoFrames(s, buffer + 4u * frames, first, after, main, detached);
      }
    }
    if constexpr (kVoices) {
      if (s.voice_four_frames) {
        constexpr int kMixerKind = kMixer == kStereo ? kMixStereo
                                   : kMixer == kMono ? kMixMono
                                                     : kMixMonoMixed;
        at = WriteDetachedVoiceFrames<kChips, kMixerKind>(s, buffer, levels, frames, first, after,
                                                          main, detached);
      }
    }
    for (; at < after; ++at) {
      uint32_t sums[kMaxChannels];
      for (int k = 0; k < kSlotCount; ++k) sums[k] = main[k];
      AddDetachedShare<kSlotCount>(s, at, detached, sums);
      WriteSums<kChips, kMixer, kVoices>(buffer, levels, frames + (at - first), sums);
    }
    for (int k = 0; k < kSlotCount; ++k) {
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
  if constexpr (kMixer != kOtherMixer && !kVoices) {
    if (static_cast<uint32_t>(s.add) < static_cast<uint32_t>(s.rate)) {
      KELMAR_MARK(kMarkSettledLocals);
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
      do {
        now = due;
        KELMAR_ASSERT(frames < size);
        StoreFrame<kMixer>(buffer, frames, frame);
        ++frames;
        due = NextSampleTime(now, add, base, long_limit, rate);
      } while (due <= last && frames < size);
      s.now = now;
      s.frames = static_cast<uint16_t>(frames);
      s.add = add;
      s.sample_due = due;
      return;
    }
  }
  KELMAR_MARK(kMarkSettledByMixerCall);
  do {
    s.now = s.sample_due;
    WriteFrame<kChips, kMixer, kVoices>(s);
    ScheduleNextSample(s);
  } while (s.sample_due <= last && s.frames < s.buffer_size);
}

// The fast lane with one noisy member, such as a hi-hat on noise at the shortest divider, at
// sample intervals as long as a ramp: every other channel's ramp is over after the next
// sample, and their levels then stay at WaveTo until `others`, so a frame is their sum (with
// their ramps' parts at the next sample) and the member's present level. The member's events and
// the samples run on locals, without the bookkeeping of ramp parts, until `others` or the player
// timer. The member is due now. Returns false when a sample finds the buffer full.
template <int kChips, Mixer kMixer, bool kDetached, bool kVoices>
inline bool RunSoloLane(LocalState& s, int c, Clock others) {
  KELMAR_MARK(kMarkSoloLane);
  constexpr int kSlotCount = kSlots<kChips, kVoices>;
  const int k = SlotOf<kVoices>(c);
  // Both events and samples go on while due before `others` and not after the player timer;
  // at equal times the member goes before the sample.
  const Clock last = others - 1 < s.player_due ? others - 1 : s.player_due;
  const uint8_t* const verdicts = s.flip_table[c];
  const bool draws = s.draws[c];
  const int32_t volume = s.volume_level[c];
  const Clock period = s.period[c];
  const uint32_t step = s.period_step[c];
  uint32_t sums[kMaxChannels];
  for (int slot = 0; slot < kSlotCount; ++slot) sums[slot] = s.wave_to_sum[slot];
  uint32_t phase = s.phase_due[c];
  NoisyRamp ramp = {s.wave_from[c], s.wave_to[c], s.ramp_start[c], s.state[c]};
  Clock due = s.now;
  Clock sample_due = s.sample_due;
  int32_t add = s.add;
  uint32_t frames = s.frames;
  uint32_t flipped = 0;
  bool wrote = false;
  bool room = true;
  uint32_t written[kMaxChannels];
  // The other channels' ramp parts at the next sample, the last ones in this lane.
  const uint32_t own_part = s.part_due[c] == s.sample_due ? s.ramp_part_of[c] : 0u;
  uint32_t others_parts[kMaxChannels];
  uint32_t detached[kMaxChannels];
  for (int slot = 0; slot < kSlotCount; ++slot) {
    others_parts[slot] = s.ramp_part[slot];
    detached[slot] = s.detached_sum[slot];
  }
  others_parts[k] -= own_part;
  for (;;) {
    if (due <= sample_due) {
      if (due > last) break;
      const uint32_t random = draws ? DrawLoopRandom(s.random) : 1u;
      const uint32_t flips = FlipVerdict(verdicts, phase, random);
      sums[k] += FlipNoisy(s, ramp, flips, volume, due);
      flipped |= flips;
      phase = AdvancePhase(phase, step);
      due += period;
    } else {
      if (sample_due > last) break;
      if (frames >= s.buffer_size) {
        KELMAR_MARK(kMarkSoloLaneFullBuffer);
        s.now = sample_due;
        room = false;
        break;
      }
      uint32_t frame_sums[kMaxChannels];
      for (int slot = 0; slot < kSlotCount; ++slot) {
        frame_sums[slot] = sums[slot] + others_parts[slot];
        others_parts[slot] = 0;
      }
      frame_sums[k] += NoisyPart(s, ramp, sample_due);
      if constexpr (kDetached) {
        KELMAR_ASSERT(frames - s.detached_first < s.detached_frames);
        AddDetachedShare<kSlotCount>(s, frames - s.detached_first, detached, frame_sums);
      }
      WriteSums<kChips, kMixer, kVoices>(s.buffer, s.levels, frames, frame_sums);
      ++frames;
      for (int slot = 0; slot < kSlotCount; ++slot) written[slot] = frame_sums[slot];
      wrote = true;
      sample_due = NextSampleTime(sample_due, add, s.interval_base, s.long_limit, s.rate);
    }
  }
  if (room)
    KELMAR_MARK(others - 1 < s.player_due ? kMarkSoloLaneUntilOthers : kMarkSoloLaneUntilTimer);
  for (int slot = 0; slot < kSlotCount; ++slot) s.wave_to_sum[slot] = sums[slot];
  if constexpr (kDetached) {
    for (int slot = 0; slot < kSlotCount; ++slot) s.detached_sum[slot] = detached[slot];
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
    for (int slot = 0; slot < kSlotCount; ++slot) s.pokey_sample[slot] = written[slot];
  }
  // The ramp parts at the next sample: the member's, and the others' while no sample came.
  const uint32_t part = NoisyPart(s, ramp, sample_due);
  for (int slot = 0; slot < kSlotCount; ++slot) s.ramp_part[slot] = others_parts[slot];
  s.ramp_part[k] += part;
  s.ramp_part_of[c] = part;
  s.part_due[c] = sample_due;
  SetDeadline(s.channel_due, c, due);
  return room;
}

// Whether RunSoloLane may take the lane of member c.
inline bool SoloLaneFits(const LocalState& s, int c) {
  return s.solo_lanes && s.noisy[c] && !s.at_rest[c];
}

// The fast lane: channels with the shortest period, due at the same instants and touching no
// other channel, such as a hi-hat on noise at the shortest divider and the silent channels
// a player leaves at AUDF 0 (one event every 28 cycles each). Their events and the samples
// are merged here with one shared deadline, without a search over all deadlines per
// instant, until another channel is due (also at the same instant, which the general loop
// then orders) or the player timer. `members` are due now. Returns false when a sample
// finds the buffer full.
template <int kChips, Mixer kMixer, bool kSse41, bool kDetached, bool kVoices>
inline bool RunLane(LocalState& s, uint32_t members) {
  constexpr int kChannels = 4 * kChips;
  const Clock others = EarliestDeadlineOutside<kChannels, kSse41>(s.channel_due, members);
  if constexpr (kMixer != kOtherMixer) {
    if ((members & (members - 1)) == 0 && SoloLaneFits(s, __builtin_ctz(members))) {
      return RunSoloLane<kChips, kMixer, kDetached, kVoices>(s, __builtin_ctz(members), others);
    }
  }
  KELMAR_MARK(kMarkLane);
  const Clock period = s.lane_period;
  Clock due = s.now;
  bool room = true;
  for (;;) {
    if (due < others && due <= s.sample_due && due <= s.player_due) {
      s.now = due;
      for (uint32_t m = members; m != 0; m &= m - 1) {
        const int c = __builtin_ctz(m);
        const uint32_t phase = s.phase_due[c];
        Flip<kVoices>(s, c, phase);
        s.phase_due[c] = static_cast<uint16_t>(AdvancePhase(phase, s.period_step[c]));
      }
      due += period;
    } else if (s.sample_due < others && s.sample_due <= s.player_due) {
      s.now = s.sample_due;
      if (!SampleEvent<kChips, kMixer, kDetached, kVoices>(s)) {
        KELMAR_MARK(kMarkLaneFullBuffer);
        room = false;
        break;
      }
      RepeatSettledFrames<kChips, kMixer, kDetached, kVoices>(s, due < others ? due : others);
    } else {
      break;
    }
  }
  SetDeadlines<kChannels>(s.channel_due, members, due);
  return room;
}

template <int kChips, Mixer kMixer, bool kSse41, bool kDetached, bool kVoices>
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
      // and, for the high channel of a joined pair, its low channel's, past this instant
      // unless the pair's restart is 0: then the low channel is due again now, and comes
      // next, its number being below those of the channels still due. So the channels due
      // now are known before the first of them is handled, but for such restarts.
      uint32_t due = ChannelsDueAt<kChannels>(s.channel_due, channel_time);
      if ((due & ~s.lane_channels) == 0) {
        if (!RunLane<kChips, kMixer, kSse41, kDetached, kVoices>(s, due)) return kBufferFull;
        channel_time = EarliestDeadline<kChannels, kSse41>(s.channel_due);
        continue;
      }
      do {
        const int c = __builtin_ctz(due);
        due &= due - 1;
        ChannelEvent<kVoices>(s, c, due);
      } while (due);
      channel_time = EarliestDeadline<kChannels, kSse41>(s.channel_due);
    } else if (s.sample_due <= s.player_due) {
      s.now = s.sample_due;
      if (!SampleEvent<kChips, kMixer, kDetached, kVoices>(s)) return kBufferFull;
      RepeatSettledFrames<kChips, kMixer, kDetached, kVoices>(s, channel_time);
    } else {
      s.now = s.player_due;
      return kPlayerCallDue;
    }
  }
}

// The fast lane takes the channels with the shortest period among those whose events touch
// no other channel, when that period is short enough for the lane to pay and the other
// channels in the search leave it room: with one of them due within a few lane periods, as in
// a busy song's joined pairs and machine-clock channels, every pass of the lane would end at
// its next event, and the lane's setting up and its search outside its members cost more than
// the general loop (busy_joins.tmc 7% more time natively, 12% in WebAssembly).
void ChooseLane(LocalState& s) {
  const PokeyState& pokey = *s.pokey;
  constexpr int32_t kLongestLanePeriod = 64;
  s.lane_channels = 0;
  s.lane_period = kLongestLanePeriod + 1;
  if ((pokey.FastPaths & kFastLane) == 0) return;
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    const bool fits = s.extra[c] == 0 && ((s.idle_channels | s.detached) >> c & 1) == 0;
    if (fits && s.period[c] < s.lane_period) s.lane_period = s.period[c];
  }
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    const bool fits = s.extra[c] == 0 && ((s.idle_channels | s.detached) >> c & 1) == 0;
    if (fits && s.period[c] == s.lane_period) s.lane_channels |= 1u << c;
  }
  constexpr int32_t kLanePeriodsOfRoom = 4;
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    const bool searched = ((s.idle_channels | s.detached | s.lane_channels) >> c & 1) == 0;
    if (searched && s.period[c] < kLanePeriodsOfRoom * s.lane_period) {
      s.lane_channels = 0;
      return;
    }
  }
}

// Load and Store run once per call and stay out of the flattened call (EmulateCall): inlined
// into it, they would leave the loop fewer registers. Neither lets the working state escape.
// kVoices: a slot per channel, for the levels.
template <bool kVoices>
inline void LoadSlots(LocalState& s) {
  PokeyState& pokey = *s.pokey;
  s.now = 0;
  s.levels = kVoices ? pokey.ChannelLevels : nullptr;
  for (int k = 0; k < (kVoices ? kMaxChannels : kMaxPokeys); ++k) {
    s.wave_to_sum[k] = s.ramp_part[k] = 0;
  }
  for (int c = 0; c < kMaxChannels; ++c) s.ramp_part_of[c] = 0, s.part_due[c] = -1;
  s.ramps_at_sample = 0;
  s.sample_due = pokey.FreqCounterPlayer;
  BuildFlipTable(pokey);
  BuildStepRamps(pokey);
  s.step_ramps = &pokey.StepRamps;
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    const int k = c >> 2;
    s.channel_due[c] = pokey.FreqCounterChannel[c];
    // The pattern phases at the deadline, as the step-by-step loop would read them there.
    const uint32_t due = static_cast<uint32_t>(pokey.FreqCounterChannel[c]);
    s.phase_due[c] = static_cast<uint16_t>(
        JointPhase((pokey.Poly4Counter[k] + due) % 15, (pokey.Poly5Counter[k] + due) % 31));
    s.ramp_start[c] = -static_cast<Clock>(pokey.FreqCounterChannelPast[c]);
    const uint8_t ctl = pokey.AUDCTL[k];
    s.flip_table[c] = pokey.FlipTable[c & 3][kPatternOf[pokey.AUDC[c] >> 4]];
    s.draws[c] = kDrawsOf[pokey.AUDC[c] >> 4];
    s.noisy[c] = NoisyOf(pokey.AUDC[c] >> 4);
    s.volume_level[c] = static_cast<int32_t>((pokey.AUDC[c] & 15u) << 26);
    s.period[c] = pokey.FreqCounterChannelAdd[c];
    s.period_step[c] = PhaseStep(pokey.FreqCounterChannelAdd[c]);
    s.join_step[c] = PhaseStep(pokey.FreqCounterChannelAddJoin[c]);
    s.join_period[c] = pokey.FreqCounterChannelAddJoin[c];
    s.wave_from[c] = pokey.WaveFrom[c];
    s.ramp_row[c] = StepRampRow(pokey.StepRamps, pokey.WaveFrom[c], pokey.WaveTo[c]);
    s.wave_to[c] = pokey.WaveTo[c];
    s.state[c] = pokey.ChannelState[c];
    s.extra[c] = static_cast<uint8_t>(((AudctlTableFiltering[c & 3] & ctl) ? kFilters : 0) |
                                      ((AudctlTableJoinHi[c & 3] & ctl) ? kRestartsLow : 0));
    s.wave_to_sum[SlotOf<kVoices>(c)] += static_cast<uint32_t>(pokey.WaveTo[c]);
    s.at_rest[c] = (s.volume_level[c] | pokey.WaveFrom[c] | pokey.WaveTo[c]) == 0;
  }
  s.player_timer = pokey.CyclesCounter;
  s.player_due = pokey.CyclesCounter < kSlice ? pokey.CyclesCounter : kSlice;
  // Every deadline the slice sets lies at most one period past the slice's end.
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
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
  const uint32_t paths = pokey.FastPaths;
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    s.idle_due[c] = s.channel_due[c];
    const int p = c & 3;
    const uint8_t ctl = pokey.AUDCTL[c >> 2];
    const bool filtered = p < 2 && (AudctlTableFiltering[p + 2] & ctl) != 0;
    const bool restarted = (AudctlTableJoinLo[p] & ctl) != 0;
    if ((paths & kIdleFlips) != 0 && kPatternOf[pokey.AUDC[c] >> 4] != kNone && s.at_rest[c] &&
        !s.draws[c] && s.extra[c] == 0 && !filtered && !restarted) {
      // A channel at rest that draws nothing, filters and restarts no channel and is
      // filtered and restarted by none: its flips change only its state and ramp age, which
      // nothing reads before the call ends.
      s.idle_channels |= 1u << c;
      s.silent_channels |= 1u << c;
      s.channel_due[c] = kNever;
      continue;
    }
    if (kPatternOf[pokey.AUDC[c] >> 4] != kNone || s.draws[c]) continue;
    if (s.extra[c] == 0) {
      if ((paths & kIdleChannels) == 0) continue;
      s.idle_channels |= 1u << c;
      s.channel_due[c] = kNever;
    } else if (s.extra[c] == kFilters && !restarted && (paths & kSleepingFilters) != 0) {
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
  s.interval_base = kMachineCyclesPerSecond / static_cast<int32_t>(pokey.SampleRate);
  s.long_intervals = false;  // until the ramps at the first sample are known
  s.long_limit = kMachineCyclesPerSecond - s.interval_base * static_cast<int32_t>(pokey.SampleRate);
  s.rate = static_cast<int32_t>(pokey.SampleRate);
  s.add = pokey.FreqCounterPlayerAdd;
  s.frames = pokey.BufferCounter;
  s.buffer = pokey.BufferPointer;
  s.buffer_size = pokey.BufferSize;
  // A call that writes no frame leaves PokeySample as it was: with a slot per channel, the
  // chip's first channel holds it.
  if constexpr (kVoices) {
    for (int k = 0; k < kMaxChannels; ++k) s.pokey_sample[k] = 0;
  }
  for (int k = 0; k < kMaxPokeys; ++k)
    s.pokey_sample[SlotOf<kVoices>(4 * k)] = pokey.PokeySample[k];
  for (int i = 0; i < kSmoothSteps; ++i) s.smooth[i] = static_cast<double>(pokey.SmoothTable[i]);
  for (int c = 0; c < pokey.NumberOfChannels; ++c) SetRampPart<false, kVoices>(s, c);
  // The accumulator below the rate, as it stays once a sample was scheduled: every interval
  // is then interval_base or one more.
  s.long_intervals = s.interval_base >= kSmoothSteps &&
                     static_cast<uint32_t>(s.add) < static_cast<uint32_t>(s.rate);
  s.solo_lanes = s.long_intervals && (paths & kSoloLane) != 0;
  // Without the settled runs, RepeatSettledFrames finds every sample after its last instant.
  s.settled_until = (paths & kSettledFrames) != 0 ? s.player_due : -1;
  s.four_frames = (paths & kStereoFourFrames) != 0;
  s.voice_four_frames = (paths & kVoiceFourFrames) != 0;
  ChooseDetached(s);
  ChooseLane(s);
}

__attribute__((noinline)) void Load(LocalState& s) {
  // One slot per channel for the levels, which only the known mixers write.
  if (HasKnownMixer(*s.pokey) && s.pokey->ChannelLevels != nullptr) {
    LoadSlots<true>(s);
  } else {
    LoadSlots<false>(s);
  }
}

__attribute__((noinline)) void Store(const LocalState& s) {
  PokeyState& pokey = *s.pokey;
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    Clock due = s.channel_due[c];
    Clock ramp_start = s.ramp_start[c];
    uint8_t state = s.state[c];
    if (s.silent_channels >> c & 1) {
      // Its events up to now, with the verdicts the event loop would have found.
      const uint8_t* const verdicts = s.flip_table[c];
      uint32_t phase = s.phase_due[c];
      if (s.idle_due[c] <= s.now) KELMAR_MARK(kMarkIdleFlipsCounted);
      for (due = s.idle_due[c]; due <= s.now; due += s.period[c]) {
        const uint32_t flips = FlipVerdict(verdicts, phase);
        state = StateAfter(state, flips);
        ramp_start = flips ? due : ramp_start;
        phase = AdvancePhase(phase, s.period_step[c]);
      }
    } else if (s.detached >> c & 1) {
      due = s.detached_due[c];
    } else if ((s.idle_channels | s.asleep) >> c & 1) {
      // The first of its events after now: those up to now have passed without an effect.
      due = s.idle_due[c];
      if (due <= s.now) {
        KELMAR_MARK(kMarkIdleCaughtUp);
        due += ((s.now - due) / s.period[c] + 1) * s.period[c];
      }
    }
    pokey.FreqCounterChannel[c] = static_cast<int32_t>(due - s.now);
    const Clock age = s.now - ramp_start;
    pokey.FreqCounterChannelPast[c] = static_cast<int32_t>(age < kSmoothSteps ? age : kSmoothSteps);
    pokey.WaveFrom[c] = s.wave_from[c];
    pokey.WaveTo[c] = s.wave_to[c];
    pokey.ChannelState[c] = state;
  }
  pokey.FreqCounterPlayer = static_cast<int32_t>(s.sample_due - s.now);
  pokey.FreqCounterPlayerAdd = s.add;
  pokey.BufferCounter = s.frames;
  for (int k = 0; k < kMaxPokeys; ++k) {
    if (s.levels == nullptr) {
      pokey.PokeySample[k] = s.pokey_sample[k];
    } else {
      const uint32_t* const chip = s.pokey_sample + 4 * k;
      pokey.PokeySample[k] = chip[0] + chip[1] + chip[2] + chip[3];
    }
  }
  pokey.CyclesCounter = s.player_timer - s.now;
  const uint32_t elapsed = static_cast<uint32_t>(s.now);
  for (int k = 0; k < pokey.NumberOfPokeys; ++k) {
    pokey.Poly4Counter[k] = static_cast<uint32_t>((pokey.Poly4Counter[k] + elapsed) % 15);
    pokey.Poly5Counter[k] = static_cast<uint32_t>((pokey.Poly5Counter[k] + elapsed) % 31);
  }
}

template <int kChips, Mixer kMixer, bool kSse41, bool kVoices>
inline uint8_t RunMixer(LocalState& s) {
  if constexpr (kMixer == kOtherMixer) {
    return Run<kChips, kMixer, kSse41, false, false>(s);
  } else {
    if (s.detached == 0) return Run<kChips, kMixer, kSse41, false, kVoices>(s);
    RunDetached<kVoices>(s);
    const uint8_t result = Run<kChips, kMixer, kSse41, true, kVoices>(s);
    KELMAR_ASSERT(s.frames - s.detached_first == s.detached_frames);
    return result;
  }
}

template <int kChips, Mixer kMixer, bool kVoices>
__attribute__((noinline, flatten)) uint8_t RunMixerBaseline(LocalState& s) {
  return RunMixer<kChips, kMixer, false, kVoices>(s);
}

#if defined(__SSE2__)
template <int kChips, Mixer kMixer, bool kVoices>
__attribute__((noinline, flatten, target("sse4.1"))) uint8_t RunMixerSse41(LocalState& s) {
  return RunMixer<kChips, kMixer, true, kVoices>(s);
}
#endif

template <int kChips, Mixer kMixer, bool kSse41, bool kVoices>
inline uint8_t RunVoicesOrMix(LocalState& s) {
#if defined(__SSE2__)
  if constexpr (kSse41) return RunMixerSse41<kChips, kMixer, kVoices>(s);
#endif
  return RunMixerBaseline<kChips, kMixer, kVoices>(s);
}

// The mixer's instance, with the channels' levels where they are asked for.
template <int kChips, Mixer kMixer, bool kSse41>
inline uint8_t RunInstance(LocalState& s) {
  if constexpr (kMixer != kOtherMixer) {
    if (s.levels != nullptr) return RunVoicesOrMix<kChips, kMixer, kSse41, true>(s);
  }
  return RunVoicesOrMix<kChips, kMixer, kSse41, false>(s);
}

template <bool kSse41>
uint8_t RunSlice(LocalState& s) {
  const PokeyState& pokey = *s.pokey;
  const bool two_chips = pokey.NumberOfPokeys > 1;
  if (!HasKnownMixer(pokey)) {
    return two_chips ? RunInstance<2, kOtherMixer, kSse41>(s)
                     : RunInstance<1, kOtherMixer, kSse41>(s);
  }
  if (!two_chips) return RunInstance<1, kMono, kSse41>(s);
  if constexpr (kLoopMixesTwoChipsToMono) {
    if (pokey.MixMode == kMixMono) return RunInstance<2, kMono, kSse41>(s);
    if (pokey.MixMode == kMixMonoMixed) return RunInstance<2, kMonoMixed, kSse41>(s);
  }
  return RunInstance<2, kStereo, kSse41>(s);
}

// One call: slices of at most kSlice cycles until the player timer or a full buffer.
template <bool kSse41>
inline uint8_t EmulateCall(PokeyState& pokey) {
  // The loop's working state, in a local object whose address never leaves this call (the
  // loop is flattened into the call, and Load and Store keep it to themselves): the compiler
  // then knows that rand() and the stores into the caller's buffer leave it alone, and keeps
  // its values in registers across them instead of storing and reloading them.
#if defined(__wasm__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // In WebAssembly the fields the loop keeps in memory all the same are addressed from one
  // register that V8 must hold or spill; at a fixed address each is a constant offset, and the
  // loop runs a tenth faster (web/tools/wasm_bench.mjs). The module has one thread and a call
  // never re-enters (a mixer call writes frames only), so one working copy serves every song.
  static LocalState s;
#else
  LocalState s;
#endif
  s.pokey = &pokey;
  // A generator of the C library's kind holds nothing of its own, and may be shared: only a
  // fresh one is taken and given back.
  TakeLoopRandom(s.random, *pokey.Random);
  for (;;) {
    Load(s);
    const uint8_t result = RunSlice<kSse41>(s);
    Store(s);
    if (result != kPlayerCallDue || pokey.CyclesCounter == 0) {
      GiveLoopRandom(s.random, *pokey.Random);
      return result;
    }
  }
}

__attribute__((flatten)) uint8_t EmulateCallBaseline(PokeyState& pokey) {
  KELMAR_MARK(kMarkSse2Call);
  return EmulateCall<false>(pokey);
}

#if defined(__SSE2__)
__attribute__((target("sse4.1"), flatten)) uint8_t EmulateCallSse41(PokeyState& pokey) {
  KELMAR_MARK(kMarkSse41Call);
  return EmulateCall<true>(pokey);
}

const bool HasSse41 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") != 0;
}();

uint8_t EmulateFastest(PokeyState& pokey) {
  return HasSse41 && (pokey.FastPaths & kSse41Search) != 0 ? EmulateCallSse41(pokey)
                                                           : EmulateCallBaseline(pokey);
}
#else
uint8_t EmulateFastest(PokeyState& pokey) {
  return EmulateCallBaseline(pokey);
}
#endif

}  // namespace

uint8_t EmulatePokeys(PokeyState& pokey) {
  return EmulateFastest(pokey);
}
