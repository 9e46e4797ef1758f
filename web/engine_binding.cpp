// The browser's way into the engine facade: plain C exports that JavaScript calls with numbers
// and pointers into the instance's memory. One instance holds any number of songs, each behind
// a handle of its own (web_NewSong) with its own emulator and a fresh generator, glibc's as a
// fresh Linux process starts it: so a song's bytes equal `kelmar render`'s however many songs
// the instance plays before it or beside it. Songs are opened from their bytes; an MPT song's
// title is the file name it is opened with, as for a song opened from the current folder on
// the desktop.
//
// Every export takes a null handle, and a song that is not open, without harm: nothing is
// rendered and the information is empty.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine.h"
#include "file_types.h"
#include "song_formats.h"

namespace {

// What web_Open returns, as engine.mjs's OPEN_ERRORS words them.
constexpr int kOpened = 0;
constexpr int kUnknownExtension = 1;
constexpr int kNotASong = 2;
constexpr int kOutOfMemory = 4;

// A song file with the junk after it may be this large, as the C library takes it; larger
// files are refused before a player reads them, and engine.mjs copies no more of them.
constexpr size_t kMostSongBytes = 16u * 1024u * 1024u;

// The register values of a player call, as JavaScript reads them: the facade's bytes in their
// order (chips, AUDCTL of both chips, then AUDF and AUDC of the eight channels).
static_assert(offsetof(EngineRegisters, audctl) == 1 && offsetof(EngineRegisters, audf) == 3 &&
                  offsetof(EngineRegisters, audc) == 11,
              "engine.mjs reads the registers at these offsets");
static_assert(sizeof(EngineRegisters) == 19, "engine.mjs's REGISTER_BYTES");
static_assert(kMaxBlockBytes == 576 * 2 * 2, "engine.mjs's MAX_BLOCK_BYTES");

struct WebSong {
  Song song{RandomKind::kFresh};
  // Opened for rendering; a song opened for its player alone has no emulator to run.
  bool rendering = false;
  EngineRegisters registers;
};

const EngineRegisters kNoRegisters;

// The facade opens a song for its player alone by path only; from bytes it is bound, loaded
// and reset here the same way, with no emulator prepared.
EngineOpenResult OpenPlayerOnly(Song& song, const uint8_t* bytes, size_t size, const char* name) {
  engine_Close(song);
  if (!BindPlayer(song, CheckFileNameExt(name))) return EngineOpenResult::kUnknownExtension;
  if (song.Player->player_LoadBytes(song.PlayerState, bytes, size, name) < 0) {
    UnbindPlayer(song);
    return EngineOpenResult::kNotASong;
  }
  player_Reset(song);
  return EngineOpenResult::kOpened;
}

bool IsRendering(const WebSong* web) {
  return web != nullptr && web->rendering && web->song.Player != nullptr;
}

}  // namespace

extern "C" {

// Room in the instance's memory for a song's bytes or a name; null when the memory cannot
// grow. Freed with web_Free.
EMSCRIPTEN_KEEPALIVE uint8_t* web_Alloc(int size) {
  return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
}

EMSCRIPTEN_KEEPALIVE void web_Free(uint8_t* memory) {
  std::free(memory);
}

EMSCRIPTEN_KEEPALIVE int web_MostSongBytes() {
  return static_cast<int>(kMostSongBytes);
}

// The file types a song is opened from, as a file input's accept list: ".tmc,.tm8,.mpt",
// from the table of formats.
EMSCRIPTEN_KEEPALIVE const char* web_FileTypes() {
  static char list[64];
  if (list[0] == '\0') {
    size_t at = 0;
    ForEachExtension([&](const SongFormat&, const SongExtension& extension) {
      const size_t length = std::strlen(extension.name);
      if (at + length + 3 > sizeof list) return;  // the table is far smaller
      if (at > 0) list[at++] = ',';
      list[at++] = '.';
      std::memcpy(list + at, extension.name, length);
      at += length;
    });
    list[at] = '\0';
  }
  return list;
}

// A song of its own, with nothing open yet; null when the memory cannot grow.
EMSCRIPTEN_KEEPALIVE WebSong* web_NewSong() {
  auto* web = new (std::nothrow) WebSong;
  if (web != nullptr && web->song.Pokey == nullptr) {
    delete web;
    return nullptr;
  }
  return web;
}

// Closes the song and frees its handle.
EMSCRIPTEN_KEEPALIVE void web_DeleteSong(WebSong* web) {
  delete web;
}

// Opens the song that a file of these bytes called `name` holds, closing the one open before:
// for playback (with the emulator), or with the player alone (player_only), as the playlist's
// probe needs for titles and lengths.
EMSCRIPTEN_KEEPALIVE int web_Open(WebSong* web, const char* name, const uint8_t* bytes, int size,
                                  int player_only) {
  if (web == nullptr) return kOutOfMemory;
  engine_Close(web->song);
  web->rendering = false;
  if (CheckFileNameExt(name) == kExtNone) return kUnknownExtension;
  if (size < 0 || static_cast<size_t>(size) > kMostSongBytes) return kNotASong;
  const size_t length = static_cast<size_t>(size);
  const EngineOpenResult result = player_only ? OpenPlayerOnly(web->song, bytes, length, name)
                                              : engine_OpenBytes(web->song, bytes, length, name);
  switch (result) {
    case EngineOpenResult::kOpened:
      web->rendering = player_only == 0;
      return kOpened;
    case EngineOpenResult::kUnknownExtension:
      // The extension is ours, so binding its player failed for want of memory.
      return kOutOfMemory;
    case EngineOpenResult::kNotASong:
      break;
  }
  return kNotASong;
}

EMSCRIPTEN_KEEPALIVE int web_Chips(const WebSong* web) {
  return web != nullptr ? engine_Info(web->song).chips : 0;
}
EMSCRIPTEN_KEEPALIVE int web_Fpj(const WebSong* web) {
  return web != nullptr ? engine_Info(web->song).fpj : 0;
}
EMSCRIPTEN_KEEPALIVE int web_LengthMs(const WebSong* web) {
  return web != nullptr ? engine_Info(web->song).length_ms : 0;
}
// A TMC title is Latin-1 bytes; JavaScript reads it byte by byte up to its terminating zero.
EMSCRIPTEN_KEEPALIVE const char* web_Title(const WebSong* web) {
  return web != nullptr ? engine_Info(web->song).title : "";
}
EMSCRIPTEN_KEEPALIVE const char* web_Format(const WebSong* web) {
  return web != nullptr ? engine_Info(web->song).format : "";
}

// Where web_NextBlock leaves the song's block: the render loop's own buffer, which the
// engine renders into, so that a block is never copied inside the instance. Fixed for the
// handle's life.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_Block(const WebSong* web) {
  return web != nullptr ? web->song.SampleBuffer : nullptr;
}

// Renders the next block at web_Block(); its size in bytes, 0 at the end of the song.
EMSCRIPTEN_KEEPALIVE int web_NextBlock(WebSong* web) {
  return IsRendering(web) ? get_576_samples(web->song) : 0;
}

// To the whole second at or before target_ms; returns the position reached in ms.
EMSCRIPTEN_KEEPALIVE int web_SeekMs(WebSong* web, int target_ms) {
  if (!IsRendering(web)) return 0;
  return engine_SeekMs(web->song, target_ms < 0 ? 0 : target_ms);
}

// Fills and returns the register bytes of the song's last player call. Fixed for the
// handle's life.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_Registers(WebSong* web) {
  if (web == nullptr) return &kNoRegisters.chips;
  web->registers = engine_Registers(web->song);
  return &web->registers.chips;
}

}  // extern "C"
