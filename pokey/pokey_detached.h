// Channels apart from the event loop: the groups of channels that draw nothing, run over a
// whole call before the loop, their changes of level written into per-frame deltas that the
// loop's frame writers add up. Part of the event loop, included by pokey_emulate.cpp only,
// with internal linkage for the reason pokey_loop_state.h gives.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "kelmar_assert.h"
#include "pokey.h"
#include "pokey_coverage_marks.h"
#include "pokey_fast_paths.h"
#include "pokey_loop_state.h"
#include "pokey_state.h"
#include "pokey_step_ramps.h"

namespace {

// Channels apart from the event loop.
//
// A channel that draws nothing, together with the channels it filters or restarts and those
// that filter or restart it, forms a group that nothing else reads: its events depend on its
// own periods and patterns alone. Such a group runs on its own over the whole call before the
// event loop (RunDetached), its channels out of the deadline search: no merge with the other
// channels' events, and each change of level is written once, into the frame that first sees
// it. Within a group each channel runs by itself: the events of the others that restart or
// reset it follow from their deadlines and periods alone, which their flips never change. The
// drawing channels stay in the loop, which keeps the draws in their order.
//
// This needs the times of the call's frames and the frame that first sees an instant, which
// the sample clock gives in closed form at 44100 Hz with every interval as long as a ramp, so
// that a ramp reaches at most the first frame after its start; and the call's frames must fit
// the delta table.
static_assert(uint64_t{kMostDetachedFrames + 1} * kMachineCyclesPerSecond + kDetachedRate <
                  uint64_t{1} << 32,
              "frame times of a detached call fit 32 bits");

// While the accumulator stays below the rate, frame i comes ceil((i * C - A) / rate) cycles
// after frame 0, C being the machine cycles per second and A the accumulator when frame 0 was
// due. In unsigned arithmetic, which wraps back for i = 0.
inline Clock DetachedFrameTime(const LocalState& s, uint32_t i) {
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  const uint32_t ahead = i * kCycles - static_cast<uint32_t>(s.first_sample_add);
  return s.first_sample + static_cast<Clock>((ahead + kDetachedRate - 1) / kDetachedRate);
}

// For an instant x >= 0 cycles after frame 0: x * rate + A + C - rate, of which the quotient
// by C is the first frame at or after the instant, and the remainder r tells that this frame
// comes (C - 1 - r) / rate cycles after it.
inline uint32_t DetachedFrameNumerator(const LocalState& s, Clock when) {
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  const Clock after = when - s.first_sample;
  const uint32_t cycles = after > 0 ? static_cast<uint32_t>(after) : 0u;
  return cycles * kDetachedRate + static_cast<uint32_t>(s.first_sample_add) + kCycles -
         kDetachedRate;
}

// The first frame due at or after `when` (frames at the same instant see what happens then).
inline uint32_t DetachedFrameAt(const LocalState& s, Clock when) {
  return DetachedFrameNumerator(s, when) / kMachineCyclesPerSecond;
}

// The frames the call may still write before the buffer is full.
inline uint32_t FramesLeft(const LocalState& s) {
  return s.frames < s.buffer_size ? s.buffer_size - s.frames : 0u;
}

// A new ramp of detached channel c from `from` to `to`, begun at `start`. Its WaveTo counts
// from the first frame at or after `start`, which also takes the ramp's part if it comes
// within the ramp; a part that an earlier ramp of c left in that frame is replaced. With the
// values c already has, the call changes nothing.
template <bool kVoices>
inline void DetachedRamp(LocalState& s, int c, int32_t from, int32_t to, Clock start) {
  uint32_t* const delta = s.detached_delta[SlotOf<kVoices>(c)];
  const uint32_t frame = DetachedFrameAt(s, start);
  KELMAR_ASSERT(frame <= s.detached_frames);
  const Clock age = DetachedFrameTime(s, frame) - start;
  KELMAR_ASSERT(age >= 0);
  const int32_t* const row = StepRampRow(*s.step_ramps, from, to);
  const uint32_t part =
      RampPartMasked(RampLevelAt(from, to, row, RampAgeInTable(age), s.smooth), to, age);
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
template <bool kVoices>
inline void DetachedFlip(LocalState& s, int c) {
  KELMAR_MARK(kMarkDetachedFlip);
  const Clock now = s.detached_due[c];
  const uint32_t phase = s.phase_due[c];
  const uint32_t flips = FlipVerdict(s.flip_table[c], phase);
  if (s.noisy[c]) {
    // Flips that follow the patterns: masks, and without a flip the ramp stays as it is.
    const int32_t take = -static_cast<int32_t>(flips);
    const uint8_t state = StateAfter(s.state[c], flips);
    const int32_t target = TargetOf(s.volume_level[c], state);
    const int32_t level =
        RampLevelMasked(s.wave_from[c], s.wave_to[c], kFormula, now - s.ramp_start[c], s.smooth);
    s.state[c] = state;
    DetachedRamp<kVoices>(s, c, (level & take) | (s.wave_from[c] & ~take),
                          (target & take) | (s.wave_to[c] & ~take),
                          (now & take) | (s.ramp_start[c] & ~take));
  } else if (flips) {
    s.state[c] = static_cast<uint8_t>(1 - s.state[c]);
    DetachedRamp<kVoices>(s, c, LevelWhen(s, c, now), TargetOf(s.volume_level[c], s.state[c]), now);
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
// The frames follow from one division per event (see DetachedFrameNumerator): the numerator
// grows by period * rate per event.
template <bool kAlways, bool kVoices>
inline void RunDetachedTone(LocalState& s, int c, Clock last) {
  Clock due = s.detached_due[c];
  if (due > last) return;
  KELMAR_MARK(kAlways ? kMarkDetachedToneAlways : kMarkDetachedTone);
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  KELMAR_ASSERT(due >= s.first_sample && due - s.ramp_start[c] >= kSmoothSteps);
  uint32_t* const delta = s.detached_delta[SlotOf<kVoices>(c)];
  const uint8_t* const verdicts = s.flip_table[c];
  const StepRampRows& step_ramps = *s.step_ramps;
  const Clock period = s.period[c];
  const uint32_t step = s.period_step[c];
  const int32_t volume = s.volume_level[c];
  const uint64_t advance = static_cast<uint64_t>(period) * kDetachedRate;
  const uint32_t frame_step = static_cast<uint32_t>(advance / kCycles);
  const uint32_t rest_step = static_cast<uint32_t>(advance % kCycles);
  const uint32_t start = DetachedFrameNumerator(s, due);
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
    const uint32_t flips = kAlways ? 1u : FlipVerdict(verdicts, phase);
    phase = AdvancePhase(phase, step);
    const int32_t take = -static_cast<int32_t>(flips);
    state = StateAfter(state, flips);
    const int32_t to = (TargetOf(volume, state) & take) | (wave_to & ~take);
    // Without a flip the row of no steps adds nothing.
    const int32_t* const row = step_ramps[((to - wave_to) >> 26) + kMostSteps];
    KELMAR_ASSERT(frame == DetachedFrameAt(s, due) && frame <= s.detached_frames);
    const Clock age = static_cast<Clock>((kCycles - 1 - rest) / kDetachedRate);
    KELMAR_ASSERT(age == DetachedFrameTime(s, frame) - due);
    // The row alone, as the levels are whole steps: no formula to fall back on.
    const uint32_t part = RampPartMasked(wave_to + row[RampAgeInTable(age)], to, age);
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
  s.ramp_row[c] = StepRampRow(step_ramps, wave_from, wave_to);
  s.part_frame[c] = part_frame;
  s.part_value[c] = part_value;
}

// Whether RunDetachedTone may take channel c on at its next event.
inline bool DetachedToneFits(const LocalState& s, int c) {
  return s.period[c] > kSmoothSteps && StepRampRow(*s.step_ramps, 0, s.wave_to[c]) != nullptr &&
         s.detached_due[c] - s.ramp_start[c] >= kSmoothSteps && s.detached_due[c] >= s.first_sample;
}

template <bool kVoices>
inline void RunDetachedTone(LocalState& s, int c, Clock last) {
  if (s.flip_table[c] == s.pokey->FlipTable[c & 3][kAll]) {
    RunDetachedTone<true, kVoices>(s, c, last);
  } else {
    RunDetachedTone<false, kVoices>(s, c, last);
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
  // comes before the high channel's restart, which then moves the one after it. Restarted at
  // an event h of the high channel, the channel is due at h + restart, no later than the high
  // channel's next event unless the restart is longer than its period (one left over from an
  // earlier AUDCTL): then each restart is overtaken by the next, and the channel never
  // reaches an event of its own.
  Clock Next() {
    if (high_due < due) {
      if (restart > high_period) {
        KELMAR_MARK(kMarkDetachedRestartOvertaken);
        due = high_due = kNever;
      } else {
        due = high_due + restart;
        high_due += high_period;
      }
    }
    return due;
  }
  void Pass() { due += period; }
};

// All events that touch detached channel c up to `end`: its own flips, the restarts by the
// high channel of its pair and the resets by the channel that filters it, in the loop's
// order (at one instant the lower channel number first: c, then c + 1, then c + 2).
// `due` and `phase` are the group's deadlines and phases when the call began.
template <bool kVoices>
inline void RunDetachedChannel(LocalState& s, int c, Clock end, const Clock* due,
                               const uint16_t* phase) {
  const bool restarted = s.detached >> (c + 1) & 1 && (c & 3) < 3 && s.extra[c + 1] & kRestartsLow;
  const bool filtered = (c & 3) < 2 && s.detached >> (c + 2) & 1 && s.extra[c + 2] & kFilters;
  // Nothing else touches it: the merged loop below would do the same with two streams that
  // never come, but for a channel too fast for the tight loop it would also ask at every
  // event whether the tight loop fits, which costs up to 5% of a song's instructions.
  if (!restarted && !filtered) {
    if (s.detached_due[c] <= end && !DetachedToneFits(s, c)) DetachedFlip<kVoices>(s, c);
    if (DetachedToneFits(s, c)) {
      RunDetachedTone<kVoices>(s, c, end);
    } else {
      while (s.detached_due[c] <= end) DetachedFlip<kVoices>(s, c);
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
        RunDetachedTone<kVoices>(s, c, other < end ? other : end);
      } else {
        DetachedFlip<kVoices>(s, c);
      }
    } else if (high_due <= reset) {
      if (high_due > end) return;
      KELMAR_MARK(kMarkDetachedRestart);
      s.detached_due[c] = high_due + s.join_period[c];
      s.phase_due[c] = static_cast<uint16_t>(AdvancePhase(high_phase, s.join_step[c]));
      high_due += high_period;
      high_phase = AdvancePhase(high_phase, s.period_step[c + 1]);
    } else {
      if (reset > end) return;
      if (s.state[c] == 1) {
        KELMAR_MARK(kMarkDetachedReset);
        s.state[c] = 0;
        DetachedRamp<kVoices>(s, c, LevelWhen(s, c, reset), 0, reset);
      }
      filter.Pass();
    }
  }
}

// Runs the detached channels over the whole call: up to the player timer, or up to the frame
// that finds the buffer full, whichever comes first, as the event loop will end the call.
template <bool kVoices>
inline void RunDetached(LocalState& s) {
  constexpr uint32_t kCycles = kMachineCyclesPerSecond;
  const uint32_t room = FramesLeft(s);
  s.first_sample = s.sample_due;
  s.first_sample_add = s.add;
  s.detached_first = s.frames;
  // The frames due by the player timer: DetachedFrameAt of the instant after it, in 64 bits,
  // since a slice's timer may lie 2^30 cycles ahead.
  const Clock until_timer = s.player_due - s.first_sample;
  const uint64_t by_timer = until_timer < 0 ? 0u
                                            : (static_cast<uint64_t>(until_timer) * kDetachedRate +
                                               static_cast<uint64_t>(s.first_sample_add)) /
                                                      kCycles +
                                                  1;
  Clock end = s.player_due;
  s.detached_frames = static_cast<uint32_t>(by_timer < room ? by_timer : room);
  if (by_timer > room) end = DetachedFrameTime(s, room);
  KELMAR_MARK(by_timer > room ? kMarkDetachedEndAtFullBuffer : kMarkDetachedEndAtTimer);
  s.detached_end = end;
  KELMAR_ASSERT(s.detached_frames <= kMostDetachedFrames);
  // The slots of the chips there are: the others are never read.
  const int slots = kVoices ? s.pokey->NumberOfChannels : s.pokey->NumberOfPokeys;
  for (int k = 0; k < slots; ++k) {
    __builtin_memset(s.detached_delta[k], 0, (s.detached_frames + 2) * sizeof(uint32_t));
    s.detached_sum[k] = 0;
  }
  Clock due[kMaxChannels];
  uint16_t phase[kMaxChannels];
  for (uint32_t m = s.detached; m != 0; m &= m - 1) {
    const int c = __builtin_ctz(m);
    due[c] = s.detached_due[c];
    phase[c] = s.phase_due[c];
    // The ramp that runs when the call begins, as far as it reaches the first frame.
    const uint32_t part =
        static_cast<uint32_t>(RampLevelMasked(s.wave_from[c], s.wave_to[c], kFormula,
                                              s.first_sample - s.ramp_start[c], s.smooth)) -
        static_cast<uint32_t>(s.wave_to[c]);
    const int slot = SlotOf<kVoices>(c);
    s.detached_sum[slot] += static_cast<uint32_t>(s.wave_to[c]);
    s.detached_delta[slot][0] += part;
    s.detached_delta[slot][1] -= part;
    s.part_frame[c] = 0;
    s.part_value[c] = part;
  }
  // Each channel on its own: the events of the others in its group that touch it are worked
  // out from their deadlines and periods.
  for (uint32_t m = s.detached; m != 0; m &= m - 1) {
    RunDetachedChannel<kVoices>(s, __builtin_ctz(m), end, due, phase);
  }
}

// Adds the detached channels' share at frame `at` of the call to the slots' sums, `running`
// holding their running sums up to the frame before.
template <int kSlotCount>
inline void AddDetachedShare(const LocalState& s, uint32_t at, uint32_t* running, uint32_t* sums) {
  for (int k = 0; k < kSlotCount; ++k) {
    running[k] += s.detached_delta[k][at];
    sums[k] += running[k];
  }
}

// Adds the detached channels' share to the slots' sums of the frame about to be written.
template <int kSlotCount, bool kDetached>
inline void AddDetached(LocalState& s, uint32_t* sums) {
  if constexpr (kDetached) {
    KELMAR_ASSERT(s.frames - s.detached_first < s.detached_frames);
    AddDetachedShare<kSlotCount>(s, s.frames - s.detached_first, s.detached_sum, sums);
  }
}

// Stereo frames `first` to `after` - 1 of the call, four at a time, for a run in which only the
// detached channels change: `main` holds the other channels' sums, `detached` the running sums
// up to frame `first` - 1 and afterwards up to the last frame written. `out` is where frame
// `first` goes. Returns the first frame not written (fewer than four remain).
#if defined(__SSE2__)
// The detached channels' running sum of one slot at four frames from `delta` (that slot's
// deltas from the first of them), `running` holding it up to the frame before and afterwards
// at the fourth.
inline __m128i FourRunningSums(const uint32_t* delta, __m128i& running) {
  __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(delta));
  four = _mm_add_epi32(four, _mm_slli_si128(four, 4));
  four = _mm_add_epi32(four, _mm_slli_si128(four, 8));
  const __m128i sum = _mm_add_epi32(running, four);
  running = _mm_shuffle_epi32(sum, _MM_SHUFFLE(3, 3, 3, 3));
  return sum;
}

// Four stereo frames from the chips' sums less half the range: left in the low half of each
// frame, right in the high half.
inline __m128i FourStereoFrames(__m128i left, __m128i right) {
  const __m128i high_half = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
  return _mm_or_si128(_mm_srli_epi32(left, 16), _mm_and_si128(right, high_half));
}

inline uint32_t WriteDetachedStereoFrames(const LocalState& s, uint8_t* out, uint32_t first,
                                          uint32_t after, const uint32_t* main,
                                          uint32_t* detached) {
  if constexpr (std::endian::native != std::endian::little) return first;
  __m128i running[kMaxPokeys] = {_mm_set1_epi32(static_cast<int32_t>(detached[0])),
                                 _mm_set1_epi32(static_cast<int32_t>(detached[1]))};
  // The conversion's subtraction of half the range, folded into the other channels' sums.
  const __m128i base[kMaxPokeys] = {_mm_set1_epi32(static_cast<int32_t>(main[0] - 0x80000000u)),
                                    _mm_set1_epi32(static_cast<int32_t>(main[1] - 0x80000000u))};
  uint32_t at = first;
  if (at + 4 <= after) KELMAR_MARK(kMarkStereoFourFrames);
  for (; at + 4 <= after; at += 4) {
    __m128i sums[kMaxPokeys];
    for (int k = 0; k < kMaxPokeys; ++k) {
      sums[k] = _mm_add_epi32(FourRunningSums(s.detached_delta[k] + at, running[k]), base[k]);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4u * (at - first)),
                     FourStereoFrames(sums[0], sums[1]));
  }
  detached[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(running[0]));
  detached[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(running[1]));
  return at;
}
#elif defined(__wasm_simd128__)
inline uint32_t WriteDetachedStereoFrames(const LocalState& s, uint8_t* out, uint32_t first,
                                          uint32_t after, const uint32_t* main,
                                          uint32_t* detached) {
  v128_t running[kMaxPokeys] = {wasm_u32x4_splat(detached[0]), wasm_u32x4_splat(detached[1])};
  // The conversion's subtraction of half the range, folded into the other channels' sums.
  const v128_t base[kMaxPokeys] = {wasm_u32x4_splat(main[0] - 0x80000000u),
                                   wasm_u32x4_splat(main[1] - 0x80000000u)};
  const v128_t high_half = wasm_u32x4_splat(0xFFFF0000u);
  const v128_t zero = wasm_i32x4_splat(0);
  uint32_t at = first;
  if (at + 4 <= after) KELMAR_MARK(kMarkStereoFourFrames);
  for (; at + 4 <= after; at += 4) {
    v128_t sums[kMaxPokeys];
    for (int k = 0; k < kMaxPokeys; ++k) {
      // The running sum over the four deltas: each lane plus the lanes below it.
      v128_t delta = wasm_v128_load(s.detached_delta[k] + at);
      delta = wasm_i32x4_add(delta, wasm_i32x4_shuffle(delta, zero, 4, 0, 1, 2));
      delta = wasm_i32x4_add(delta, wasm_i32x4_shuffle(delta, zero, 4, 5, 0, 1));
      const v128_t sum = wasm_i32x4_add(running[k], delta);
      running[k] = wasm_i32x4_shuffle(sum, sum, 3, 3, 3, 3);
      sums[k] = wasm_i32x4_add(sum, base[k]);
    }
    // Left in the low half of each frame, right in the high half.
    const v128_t frames =
        wasm_v128_or(wasm_u32x4_shr(sums[0], 16), wasm_v128_and(sums[1], high_half));
    wasm_v128_store(out + 4u * (at - first), frames);
  }
  detached[0] = wasm_u32x4_extract_lane(running[0], 0);
  detached[1] = wasm_u32x4_extract_lane(running[1], 0);
  return at;
}
#else
inline uint32_t WriteDetachedStereoFrames(const LocalState&, uint8_t*, uint32_t first, uint32_t,
                                          const uint32_t*, uint32_t*) {
  return first;
}
#endif

// The same with the channels' levels (kVoices: a slot per channel), for any known mixer: frames
// `first` to `after` - 1 of the call, four at a time, their levels to `levels` and their frames
// to `out`, from frame `index` of the buffer on. Returns the first frame not written.
#if defined(__SSE2__)
template <int kChips, int kMixerKind>
inline uint32_t WriteDetachedVoiceFrames(const LocalState& s, uint8_t* out, uint32_t* levels,
                                         uint32_t index, uint32_t first, uint32_t after,
                                         const uint32_t* main, uint32_t* detached) {
  if constexpr (std::endian::native != std::endian::little) return first;
  constexpr int kChannels = 4 * kChips;
  __m128i running[kChannels];
  __m128i base[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    running[c] = _mm_set1_epi32(static_cast<int32_t>(detached[c]));
    base[c] = _mm_set1_epi32(static_cast<int32_t>(main[c]));
  }
  const __m128i half = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  uint32_t at = first;
  if (at + 4 <= after) KELMAR_MARK(kMarkVoiceFourFrames);
  for (; at + 4 <= after; at += 4) {
    const uint32_t frame = index + (at - first);
    __m128i chip_sums[kMaxPokeys];
    for (int k = 0; k < kChips; ++k) {
      // The four channels' levels at the four frames, lane by frame.
      __m128i level[4];
      for (int j = 0; j < 4; ++j) {
        const int c = 4 * k + j;
        level[j] = _mm_add_epi32(FourRunningSums(s.detached_delta[c] + at, running[c]), base[c]);
      }
      chip_sums[k] =
          _mm_add_epi32(_mm_add_epi32(level[0], level[1]), _mm_add_epi32(level[2], level[3]));
      // Lane by channel, a frame in each: the layout of the levels.
      const __m128i low01 = _mm_unpacklo_epi32(level[0], level[1]);
      const __m128i high01 = _mm_unpackhi_epi32(level[0], level[1]);
      const __m128i low23 = _mm_unpacklo_epi32(level[2], level[3]);
      const __m128i high23 = _mm_unpackhi_epi32(level[2], level[3]);
      const __m128i rows[4] = {_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                               _mm_unpacklo_epi64(high01, high23),
                               _mm_unpackhi_epi64(high01, high23)};
      for (int f = 0; f < 4; ++f) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + (frame + f) * kChannels + 4 * k),
                         rows[f]);
      }
    }
    if constexpr (kMixerKind == kMixStereo) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out + 4u * frame),
          FourStereoFrames(_mm_add_epi32(chip_sums[0], half), _mm_add_epi32(chip_sums[1], half)));
    } else {
      __m128i sum = chip_sums[0];
      if constexpr (kMixerKind == kMixMonoMixed) {
        sum = _mm_add_epi32(_mm_srli_epi32(chip_sums[0], 1), _mm_srli_epi32(chip_sums[1], 1));
      }
      // The samples' 16 bits, moved into signed range for the pack and back.
      const __m128i samples =
          _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(sum, half), 16), _mm_set1_epi32(0x8000));
      const __m128i packed = _mm_xor_si128(_mm_packs_epi32(samples, samples),
                                           _mm_set1_epi16(static_cast<int16_t>(0x8000)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2u * frame), packed);
    }
  }
  for (int c = 0; c < kChannels; ++c) {
    detached[c] = static_cast<uint32_t>(_mm_cvtsi128_si32(running[c]));
  }
  return at;
}
#else
template <int kChips, int kMixerKind>
inline uint32_t WriteDetachedVoiceFrames(const LocalState&, uint8_t*, uint32_t*, uint32_t,
                                         uint32_t first, uint32_t, const uint32_t*, uint32_t*) {
  return first;
}
#endif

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
inline void ChooseDetached(LocalState& s) {
  const PokeyState& pokey = *s.pokey;
  s.detached = 0;
  if ((pokey.FastPaths & kDetachedChannels) == 0 || pokey.SampleRate != kDetachedRate ||
      !s.long_intervals || !HasKnownMixer(pokey)) {
    return;
  }
  if (FramesLeft(s) > kMostDetachedFrames) {
    KELMAR_MARK(kMarkDetachedTooManyFrames);
    return;
  }
  // Channels that stay in the loop: the drawing ones, and those the loop already leaves out
  // or wakes.
  uint32_t stay = s.idle_channels | s.silent_channels | s.sleepers;
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    if (s.draws[c]) stay |= 1u << c;
  }
  for (int k = 0; k < pokey.NumberOfPokeys; ++k) {
    const uint8_t* const groups = kGroupsOf[GroupTies(pokey.AUDCTL[k])].data();
    for (int p = 0; p < 4; ++p) {
      const uint32_t group = static_cast<uint32_t>(groups[p]) << (4 * k);
      if ((group & stay) == 0) s.detached |= 1u << (4 * k + p);
    }
  }
  if (s.detached != 0) KELMAR_MARK(kMarkDetachedChosen);
  for (uint32_t m = s.detached; m != 0; m &= m - 1) {
    const int c = __builtin_ctz(m);
    const int k = s.levels != nullptr ? SlotOf<true>(c) : SlotOf<false>(c);
    s.detached_due[c] = s.channel_due[c];
    s.channel_due[c] = kNever;
    s.wave_to_sum[k] -= static_cast<uint32_t>(s.wave_to[c]);
    if (s.part_due[c] == s.sample_due) s.ramp_part[k] -= s.ramp_part_of[c];
    s.part_due[c] = -1;
    s.ramp_part_of[c] = 0;
    s.ramps_at_sample &= ~(1u << c);
  }
}

}  // namespace
