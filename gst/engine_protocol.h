// The conversation between a kelmardec element and its engine process, over one stream
// socket: the element asks, the engine answers, one request at a time. All numbers are
// little-endian (both ends run on the same machine and share its byte order).
//
// The engine process is started with the song's path as its only argument and the socket as
// its standard input. It opens the song and sends the open answer at once, unasked:
//   u8 result (an OpenCode; any other value is a broken engine); when kOpened, then:
//   u8 chips, i32 fpj, i32 length_ms, u32 title bytes, the title bytes (TMC only, else 0)
// Then it serves requests until the socket closes:
//   'N' u32 blocks   -> u32 bytes, u8 ended (1 once the song is over), the PCM bytes: up to
//                       `blocks` consecutive blocks of the engine, as it renders them
//   'S' i32 ms       -> i32 ms reached (the whole second at or before the target)
#pragma once
#include <cstdint>

namespace engine_protocol {

enum OpenCode : uint8_t {
  kOpened = 0,
  kUnknownExtension = 1,
  kNotASong = 2,
};

constexpr uint8_t kNextBlocks = 'N';
constexpr uint8_t kSeek = 'S';

// The most blocks one 'N' request may ask for, so that an answer stays small.
constexpr uint32_t kMaxBlocksPerRequest = 16;

// A TMC song name is 30 bytes; anything longer in an answer is a broken engine.
constexpr uint32_t kMaxTitleBytes = 256;

}  // namespace engine_protocol
