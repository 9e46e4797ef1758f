// The formulas that both the event loop and the register writes and mixers use: a channel's
// level on its ramp, and the conversion of a chip's summed level to a sample.
#pragma once
#include <cstdint>

#include "kelmar_assert.h"

// A volume step: volume v is the level v << 26.
constexpr int32_t kVolumeStep = 1 << 26;
constexpr int kMostSteps = 15;
constexpr int kSmoothSteps = 40;  // length of a level ramp in machine cycles

// The level of a ramp from `from` to `to` at the given fraction of its length: the difference
// in 32-bit integers, product and sum in double precision, truncated toward zero.
inline int32_t RampLevel(int32_t from, int32_t to, double fraction) {
  const int32_t diff =
      static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
  return static_cast<int32_t>(static_cast<double>(from) + static_cast<double>(diff) * fraction);
}

// What a ramp from `from` to `to` adds to `to` at `age` cycles after its start (mod 2^32): by
// the ramp formula at the fraction `fractions` gives that age (SmoothTable, or the loop's copy
// of it in double precision), or where the ramp has a row of the step table
// (pokey_step_ramps.h), which gives the same, by that row's entry; from the end of the ramp
// on, nothing. Whether a ramp is over at an instant follows the noise as often as not, so the
// end is taken by a mask rather than a branch: a finished ramp is looked up at the table's
// last age and the result discarded.
template <typename Fraction>
inline uint32_t RampPartAt(int32_t from, int32_t to, const int32_t* row, int32_t age,
                           const Fraction* fractions) {
  KELMAR_ASSERT(age >= 0);
  const int32_t in_table = age < kSmoothSteps - 1 ? age : kSmoothSteps - 1;
  const int32_t ramp = row != nullptr
                           ? from + row[in_table]
                           : RampLevel(from, to, static_cast<double>(fractions[in_table]));
  return (static_cast<uint32_t>(ramp) - static_cast<uint32_t>(to)) &
         (0u - static_cast<uint32_t>(age < kSmoothSteps));
}

// The ramp's level at that age.
template <typename Fraction>
inline int32_t RampLevelAt(int32_t from, int32_t to, const int32_t* row, int32_t age,
                           const Fraction* fractions) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) +
                              RampPartAt(from, to, row, age, fractions));
}

// Summed chip level to a signed sample: subtracting half the range makes silence (0) -32768,
// the full scale sits above it.
inline uint16_t SampleOf(uint32_t sum) {
  return static_cast<uint16_t>((sum - 0x80000000u) >> 16);
}

// Frames are written in native byte order; memcpy keeps the store free of alignment rules.
inline void StoreSample(uint8_t* at, uint32_t sum) {
  const uint16_t sample = SampleOf(sum);
  __builtin_memcpy(at, &sample, sizeof sample);
}
