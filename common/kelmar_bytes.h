// The byte casts both players use where the original routines work in 8-bit registers: a value
// wraps to its low byte, and a byte read as a signed offset.
#pragma once
#include <cstdint>

inline uint8_t U8(int value) {
  return static_cast<uint8_t>(value);
}
inline int8_t S8(uint8_t value) {
  return static_cast<int8_t>(value);
}
