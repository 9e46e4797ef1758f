// The browser's way into the engine facade: plain C exports that JavaScript calls with numbers
// and pointers into the instance's memory. A song's bytes are stored under its own file name
// in the instance's in-memory file system and opened by that name, so an MPT song's title is
// the file's name, as it is for a song opened from the current folder on the desktop.
//
// One song at a time per WebAssembly instance, with a fresh generator of its own: glibc's as a
// fresh Linux process starts it, so the page's bytes equal `kelmar render`'s.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine.h"

namespace {

// What web_Open returns, beside the facade's own results.
constexpr int kOpened = 0;
constexpr int kUnknownExtension = 1;
constexpr int kNotASong = 2;
constexpr int kCannotStore = 3;

uint8_t Block[kMaxBlockBytes];

Song& WebSong() {
  static Song song(RandomKind::kFresh);
  return song;
}

// The register values of the last player call, as JavaScript reads them: the facade's bytes
// in their order (chips, AUDCTL of both chips, then AUDF and AUDC of the eight channels).
EngineRegisters Registers;
static_assert(offsetof(EngineRegisters, audctl) == 1 && offsetof(EngineRegisters, audf) == 3 &&
                  offsetof(EngineRegisters, audc) == 11,
              "engine.mjs reads the registers at these offsets");
static_assert(sizeof(EngineRegisters) == 19, "engine.mjs's REGISTER_BYTES");
static_assert(kMaxBlockBytes == 576 * 2 * 2, "engine.mjs's MAX_BLOCK_BYTES");

bool StoreFile(const char* name, const uint8_t* bytes, int size) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(bytes, 1, static_cast<size_t>(size), file) ==
                                        static_cast<size_t>(size);
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" {

// Room in the instance's memory for a song's bytes or a name; freed with web_Free.
EMSCRIPTEN_KEEPALIVE uint8_t* web_Alloc(int size) {
  return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
}

EMSCRIPTEN_KEEPALIVE void web_Free(uint8_t* memory) {
  std::free(memory);
}

// Stores the song and opens it: for playback (with the emulator), or with the player alone
// (player_only), as the playlist's probe needs for titles and lengths.
EMSCRIPTEN_KEEPALIVE int web_Open(const char* name, const uint8_t* bytes, int size,
                                  int player_only) {
  if (!StoreFile(name, bytes, size)) return kCannotStore;
  const EngineOpenResult result =
      player_only ? engine_OpenPlayerOnly(WebSong(), name) : engine_Open(WebSong(), name);
  std::remove(name);  // the player has read the whole file into its own buffer
  switch (result) {
    case EngineOpenResult::kOpened:
      return kOpened;
    case EngineOpenResult::kUnknownExtension:
      return kUnknownExtension;
    case EngineOpenResult::kNotASong:
      break;
  }
  return kNotASong;
}

EMSCRIPTEN_KEEPALIVE int web_Chips() {
  return engine_Info(WebSong()).chips;
}
EMSCRIPTEN_KEEPALIVE int web_Fpj() {
  return engine_Info(WebSong()).fpj;
}
EMSCRIPTEN_KEEPALIVE int web_LengthMs() {
  return engine_Info(WebSong()).length_ms;
}
// A TMC title is Latin-1 bytes; JavaScript reads it byte by byte up to its terminating zero.
EMSCRIPTEN_KEEPALIVE const char* web_Title() {
  return engine_Info(WebSong()).title;
}
EMSCRIPTEN_KEEPALIVE const char* web_Format() {
  return engine_Info(WebSong()).format;
}

// The block buffer that web_NextBlock fills.
EMSCRIPTEN_KEEPALIVE uint8_t* web_Block() {
  return Block;
}

// Renders the next block into web_Block(); its size in bytes, 0 at the end of the song.
EMSCRIPTEN_KEEPALIVE int web_NextBlock() {
  return engine_NextBlock(WebSong(), Block);
}

EMSCRIPTEN_KEEPALIVE int web_SeekMs(int target_ms) {
  return engine_SeekMs(WebSong(), target_ms < 0 ? 0 : target_ms);
}

// Fills and returns the register bytes of the last player call.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_Registers() {
  Registers = engine_Registers(WebSong());
  return &Registers.chips;
}

EMSCRIPTEN_KEEPALIVE void web_Close() {
  engine_Close(WebSong());
}

}  // extern "C"
