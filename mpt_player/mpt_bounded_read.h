// The MPT player's rules for bytes outside the song. Every reference into the song is a run
// (bounded_bytes.h) that knows which bytes the file gave, so no song, however broken, makes the
// player read outside the 65,536-byte image or the constant stand-in records.
//
// The rules:
// - A run starting inside the image covers its bytes from there up to the image's end; a
//   constant record covers its own bytes. A run whose address lies before the image's start
//   or at or behind its end covers nothing.
// - A pattern covers at most 65,535 bytes, so its 16-bit read position can always reach the end
//   of what it covers.
// - A read at or behind the covered bytes yields the run's stand-in byte:
//     instrument 0x00: the bytes of the silent empty instrument;
//     pattern    0xFF: an empty step, so a row ends at the image's end at the latest, and the
//                      empty pattern read beyond its two bytes goes on with empty steps;
//     track      0xFF: an end marker without loop position, so a track that leaves the image
//                      ends the song there.
// - A pattern's read position stops at the end of what the pattern covers instead of wrapping
//   round, so within one song position no pattern byte is read twice.
#pragma once
#include <cstdint>

#include "bounded_bytes.h"
#include "kelmar_assert.h"

constexpr uint8_t kMPTInstrumentStandIn = 0x00;
constexpr uint8_t kMPTPatternStandIn = 0xFF;
constexpr uint8_t kMPTTrackStandIn = 0xFF;

// The next byte of a pattern at read position pos, which advances unless it is at the end.
inline uint8_t MPTNextPatternByte(const BoundedBytes& pattern, uint16_t& pos) {
  KELMAR_ASSERT(pattern.size <= 0xFFFF);  // so that pos can reach the end of what it covers
  const uint8_t byte = ReadBounded(pattern, pos);
  if (pos < pattern.size) ++pos;
  return byte;
}

struct MptState;

// Runs at an image offset (address minus load address; any value, also negative) of the
// loaded image in s.MPTData.
BoundedBytes MPTInstrumentAt(const MptState& s, int32_t offset);
BoundedBytes MPTPatternAt(const MptState& s, int32_t offset);
BoundedBytes MPTTrackAt(const MptState& s, int32_t offset);
