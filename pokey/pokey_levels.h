// The two formulas that both the event loop and the register writes and mixers use: a
// channel's level on its ramp, and the conversion of a chip's summed level to a sample.
#pragma once
#include <cstdint>

#include "pokey.h"

// A volume step: volume v is the level v << 26.
constexpr int32_t kVolumeStep = 1 << 26;
constexpr int kMostSteps = 15;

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
