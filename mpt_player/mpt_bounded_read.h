// The one way the player reads a song's instruments, patterns and tracks. Every reference into
// the song is a stream that knows how many bytes it may read, so no song, however broken, makes
// the player read outside the 65,536-byte image or the constant stand-in records.
//
// The rules:
// - A stream starting inside the image covers its bytes from there up to the image's end; a
//   constant record covers its own bytes. A stream whose address lies before the image's start
//   or at or behind its end covers nothing.
// - A pattern covers at most 65,535 bytes, so its 16-bit read position can always reach the end
//   of what it covers.
// - A read at or behind the covered bytes yields the stream's stand-in byte:
//     instrument 0x00: the bytes of the silent empty instrument;
//     pattern    0xFF: an empty step, so a row ends at the image's end at the latest, and the
//                      empty pattern read beyond its two bytes goes on with empty steps;
//     track      0xFF: an end marker without loop position, so a track that leaves the image
//                      ends the song there.
// - A pattern's read position stops at the end of what the pattern covers instead of wrapping
//   round, so within one song position no pattern byte is read twice.
#pragma once
#include <cstdint>

struct MPTStream {
  const uint8_t* bytes;  // the stream's first byte; only read below size
  uint32_t size;         // bytes covered
  uint8_t stand_in;      // what every read at or behind size yields
};

constexpr uint8_t kMPTInstrumentStandIn = 0x00;
constexpr uint8_t kMPTPatternStandIn = 0xFF;
constexpr uint8_t kMPTTrackStandIn = 0xFF;

inline uint8_t MPTReadByte(const MPTStream& stream, uint32_t index) {
  return index < stream.size ? stream.bytes[index] : stream.stand_in;
}

// The next byte of a pattern at read position pos, which advances unless it is at the end.
inline uint8_t MPTNextPatternByte(const MPTStream& pattern, uint16_t& pos) {
  const uint8_t byte = MPTReadByte(pattern, pos);
  if (pos < pattern.size) ++pos;
  return byte;
}

// Streams at an image offset (address minus load address; any value, also negative) of the
// loaded image in MPTData.
MPTStream MPTInstrumentAt(int32_t offset);
MPTStream MPTPatternAt(int32_t offset);
MPTStream MPTTrackAt(int32_t offset);
