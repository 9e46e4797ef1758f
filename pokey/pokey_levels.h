// The formulas that both the event loop and the register writes and mixers use: a channel's
// level on its ramp, and the conversion of a chip's summed level to a sample.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kelmar_assert.h"
#include "pokey.h"

// A volume step: volume v is the level v << 26.
constexpr int32_t kVolumeStep = 1 << 26;
constexpr int kMostSteps = 15;
constexpr int kSmoothSteps = 40;  // length of a level ramp in machine cycles

// The level of a ramp from `from` to `to` at the given fraction of its length: the difference
// in 32-bit integers, product and sum in double precision, truncated toward zero.
inline int32_t RampLevel(int32_t from, int32_t to, double fraction) {
  const int32_t diff =
      static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
#if defined(__wasm__)
  // V8 checks WebAssembly's conversion to a 32-bit integer by converting the result back and
  // comparing, with two branches on the ramps' critical path: about 4% of the engine's time.
  // A level lies between 0 and 15 volume steps, far inside 32 bits, so its integral part is
  // the low word of its sum with 1.5 * 2^52, exact and in two's complement.
  const double level =
      __builtin_trunc(static_cast<double>(from) + static_cast<double>(diff) * fraction);
  constexpr double kLowWordBase = 6755399441055744.0;
  return static_cast<int32_t>(
      static_cast<uint32_t>(__builtin_bit_cast(uint64_t, level + kLowWordBase)));
#else
  return static_cast<int32_t>(static_cast<double>(from) + static_cast<double>(diff) * fraction);
#endif
}

// A ramp's level at an age, for every caller that has a ramp's values at hand: the register
// writes (PresentLevel), the event loop and the detached channels pass their own values, the
// state's fields or a loop's locals, so that each site compiles to what it was when written
// out, which the cheap songs' instruction counts hold to (a helper over the loop's state cost
// one of them 6% of its time). `row` is the ramp's row of the step table (StepRampRow,
// pokey_step_ramps.h), which gives the formula's level without the product and the
// conversions, or null for the formula; kFormula, nullptr itself, chooses the formula when the
// code is compiled. `fractions` are the ramp's fractions by age, SmoothTable or the loop's
// copy of it in double precision, taken as the array: through a pointer, the loop over the
// channels that works out their ramps' parts when a call begins was no longer unrolled.
constexpr std::nullptr_t kFormula = nullptr;

// At an age below kSmoothSteps.
template <typename Row, typename Fraction>
inline int32_t RampLevelAt(int32_t from, int32_t to, Row row, int32_t age,
                           const Fraction (&fractions)[kSmoothSteps]) {
  KELMAR_ASSERT(age >= 0 && age < kSmoothSteps);
  if constexpr (std::is_same_v<Row, std::nullptr_t>) {
    return RampLevel(from, to, static_cast<double>(fractions[age]));
  } else {
    return row != nullptr ? from + row[age]
                          : RampLevel(from, to, static_cast<double>(fractions[age]));
  }
}

// At any age, with a branch on whether the ramp is over: for levels that most ramps have
// reached (a flip after an interval longer than a ramp), where the branch is seldom guessed
// wrong and a finished ramp costs no lookup. The values by reference, so that those the branch
// leaves unused are not read: passed by value, the state's fields would be loaded before it.
template <typename Row, typename Fraction>
inline int32_t RampLevelOrEnd(const int32_t& from, const int32_t& to, const Row& row, int32_t age,
                              const Fraction (&fractions)[kSmoothSteps]) {
  KELMAR_ASSERT(age >= 0);
  if (age >= kSmoothSteps) return to;
  return RampLevelAt(from, to, row, age, fractions);
}

// Where whether a ramp is over follows the noise, no branch can guess it: the level is looked
// up at this age, the table's last for a finished ramp, and the result discarded by a mask.
inline int32_t RampAgeInTable(int32_t age) {
  return age < kSmoothSteps - 1 ? age : kSmoothSteps - 1;
}

// At any age, without a branch: the end taken by a mask rather than a select, which the
// compiler would turn into a branch.
template <typename Row, typename Fraction>
inline int32_t RampLevelMasked(int32_t from, int32_t to, Row row, int32_t age,
                               const Fraction (&fractions)[kSmoothSteps]) {
  KELMAR_ASSERT(age >= 0);
  const int32_t ramp = RampLevelAt(from, to, row, RampAgeInTable(age), fractions);
  const int32_t take_end = -static_cast<int32_t>(age >= kSmoothSteps);
  return (to & take_end) | (ramp & ~take_end);
}

// What a ramp whose level at RampAgeInTable(age) is `level` adds to its end `to` at `age`
// (mod 2^32), nothing once it is over: the mask on the part, for the detached channels, which
// add the part to a frame's delta rather than the level to a sum.
inline uint32_t RampPartMasked(int32_t level, int32_t to, int32_t age) {
  return (static_cast<uint32_t>(level) - static_cast<uint32_t>(to)) &
         (0u - static_cast<uint32_t>(age < kSmoothSteps));
}

// Summed chip level to a signed sample: subtracting half the range makes silence (0) -32768,
// the full scale sits above it.
inline uint16_t SampleOf(uint32_t sum) {
  return static_cast<uint16_t>(ChipSample(sum));
}

// Frames are written in native byte order; memcpy keeps the store free of alignment rules.
inline void StoreSample(uint8_t* at, uint32_t sum) {
  const uint16_t sample = SampleOf(sum);
  __builtin_memcpy(at, &sample, sizeof sample);
}
