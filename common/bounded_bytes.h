// The one way both players read song data: a run of bytes (an instrument record, a pattern, a
// track, a song table) that knows which of its offsets the file gave. A read at any other offset
// yields the run's stand-in byte, the player's rule for "a byte outside what the file gave", so
// no song, however broken, makes a player read outside its buffer.
//
// The bounds are worked out once, when the run is made; a read is one unsigned comparison.
#pragma once
#include <cstdint>

#include "kelmar_assert.h"

struct BoundedBytes {
  const uint8_t* given = nullptr;  // the first byte the file gave for the run; read below size
  uint32_t first = 0;              // the run offset of that byte: offsets below it lie before it
  uint32_t size = 0;               // how many bytes the file gave from there on
  uint8_t stand_in = 0;            // what every offset outside those bytes reads as
};

constexpr uint8_t ReadBounded(const BoundedBytes& run, uint32_t offset) {
  // An offset below first wraps round to a large index, which is outside as well.
  const uint32_t index = offset - run.first;
  return index < run.size ? run.given[index] : run.stand_in;
}

// The run whose offset 0 is byte start of data[0, data_size). start may lie anywhere, before the
// data or behind it; the run then covers the part of the data that its offsets reach.
constexpr BoundedBytes BoundedRunOf(const uint8_t* data, int64_t data_size, int64_t start,
                                    uint8_t stand_in) {
  // Every offset and size of the run fits its 32 bits.
  KELMAR_ASSERT(data_size >= 0 && data_size <= UINT32_MAX && start >= -int64_t{UINT32_MAX});
  if (start >= data_size) return {data, 0, 0, stand_in};
  if (start >= 0) {
    return {data + start, 0, static_cast<uint32_t>(data_size - start), stand_in};
  }
  return {data, static_cast<uint32_t>(-start), static_cast<uint32_t>(data_size), stand_in};
}
