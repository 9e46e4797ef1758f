// The browser's way into the engine: plain C exports that JavaScript calls with numbers and
// pointers into the instance's memory. One instance holds any number of songs, each behind a
// handle of its own (web_NewSong) with its own emulator and a fresh generator, glibc's as a
// fresh Linux process starts it: so a song's bytes equal `kelmar render`'s however many songs
// the instance plays before it or beside it. A song for playback is the C library's own, opened
// from its bytes, so that the heard voices and each voice alone come out exactly as native
// programs get them; the playlist's probe opens a song for its player alone through the engine
// facade. An MPT song's title is the file name it is opened with, as for a song opened from the
// current folder on the desktop.
//
// Every export takes a null handle, and a song that is not open, without harm: nothing is
// rendered and the information is empty.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio_format.h"
#include "engine.h"
#include "file_types.h"
#include "kelmar.h"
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
  // Opened for playback: the library's song, rendered block by block into mix and voices.
  kelmar_song* playing = nullptr;
  // Opened for its player alone: the engine's song, with no emulator to run.
  Song probe{RandomKind::kFresh};
  bool probing = false;
  int frame_bytes = 0;  // of the song playing
  EngineRegisters registers;
  // A block of the heard voices, interleaved, and of each voice alone, one after another.
  int16_t mix[kBlockFrames * 2] = {};
  int16_t voices[KELMAR_MAX_VOICES * kBlockFrames] = {};
};
static_assert(sizeof(WebSong::voices) == KELMAR_MAX_VOICES * 576 * 2,
              "engine.mjs's MAX_VOICE_BYTES");

const EngineRegisters kNoRegisters;

int OpenProbe(WebSong& web, const uint8_t* bytes, size_t size, const char* name) {
  switch (engine_OpenBytesPlayerOnly(web.probe, bytes, size, name)) {
    case EngineOpenResult::kOpened:
      web.probing = true;
      return kOpened;
    case EngineOpenResult::kUnknownExtension:
      // The extension is ours, so binding its player failed for want of memory.
      return kOutOfMemory;
    case EngineOpenResult::kNotASong:
      break;
  }
  return kNotASong;
}

// The song plays on past its length: the page decides where a song that does not end stops,
// as `kelmar render` does, from the frames it has rendered.
int OpenPlaying(WebSong& web, const uint8_t* bytes, size_t size, const char* name) {
  kelmar_error error;
  web.playing = kelmar_open_memory(bytes, size, name, &error);
  if (web.playing == nullptr) {
    return error.status == KELMAR_ERROR_OUT_OF_MEMORY ? kOutOfMemory : kNotASong;
  }
  kelmar_set_limit(web.playing, KELMAR_LIMIT_NONE);
  kelmar_info info;
  kelmar_song_info(web.playing, &info);
  web.frame_bytes = kBytesPerSample * info.channels;
  return kOpened;
}

void CloseSong(WebSong& web) {
  kelmar_close(web.playing);
  web.playing = nullptr;
  engine_Close(web.probe);
  web.probing = false;
}

EngineInfo SongInfo(const WebSong* web) {
  EngineInfo info;
  if (web == nullptr) return info;
  if (web->probing) return engine_Info(web->probe);
  kelmar_info library;
  if (kelmar_song_info(web->playing, &library) != 0) return info;
  info.format = library.format;
  info.chips = static_cast<uint8_t>(library.chips);
  info.fpj = library.calls_per_frame;
  info.title = library.title;
  info.length_ms = library.length_ms;
  info.ends = library.ends != 0;
  return info;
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
  if (web != nullptr && web->probe.Pokey == nullptr) {
    delete web;
    return nullptr;
  }
  return web;
}

// Closes the song and frees its handle.
EMSCRIPTEN_KEEPALIVE void web_DeleteSong(WebSong* web) {
  if (web != nullptr) CloseSong(*web);
  delete web;
}

// Opens the song that a file of these bytes called `name` holds, closing the one open before:
// for playback (with the emulator), or with the player alone (player_only), as the playlist's
// probe needs for titles and lengths.
EMSCRIPTEN_KEEPALIVE int web_Open(WebSong* web, const char* name, const uint8_t* bytes, int size,
                                  int player_only) {
  if (web == nullptr) return kOutOfMemory;
  CloseSong(*web);
  if (CheckFileNameExt(name) == kExtNone) return kUnknownExtension;
  if (size < 0 || static_cast<size_t>(size) > kMostSongBytes) return kNotASong;
  const size_t length = static_cast<size_t>(size);
  return player_only ? OpenProbe(*web, bytes, length, name)
                     : OpenPlaying(*web, bytes, length, name);
}

EMSCRIPTEN_KEEPALIVE int web_Chips(const WebSong* web) {
  return SongInfo(web).chips;
}
EMSCRIPTEN_KEEPALIVE int web_Fpj(const WebSong* web) {
  return SongInfo(web).fpj;
}
EMSCRIPTEN_KEEPALIVE int web_LengthMs(const WebSong* web) {
  return SongInfo(web).length_ms;
}
// A TMC title is Latin-1 bytes; JavaScript reads it byte by byte up to its terminating zero.
EMSCRIPTEN_KEEPALIVE const char* web_Title(const WebSong* web) {
  return SongInfo(web).title;
}
EMSCRIPTEN_KEEPALIVE const char* web_Format(const WebSong* web) {
  return SongInfo(web).format;
}

// Where web_NextBlock leaves the song's block: the heard voices' frames, interleaved. Fixed
// for the handle's life.
EMSCRIPTEN_KEEPALIVE const int16_t* web_Block(const WebSong* web) {
  return web != nullptr ? web->mix : nullptr;
}

// Where web_NextBlock leaves each voice alone when asked to: voice v's frames from
// v * 576 on, a frame's one sample each. Fixed for the handle's life.
EMSCRIPTEN_KEEPALIVE const int16_t* web_VoiceBlocks(const WebSong* web) {
  return web != nullptr ? web->voices : nullptr;
}

// Renders the next block at web_Block() (and, with_voices, each voice alone at
// web_VoiceBlocks()) in one pass; its size in bytes at web_Block(), 0 at the end of the song.
EMSCRIPTEN_KEEPALIVE int web_NextBlock(WebSong* web, int with_voices) {
  if (web == nullptr || web->playing == nullptr) return 0;
  int16_t* voices[KELMAR_MAX_VOICES];
  for (int v = 0; v < KELMAR_MAX_VOICES; ++v) voices[v] = web->voices + v * kBlockFrames;
  const size_t frames =
      kelmar_render_voices(web->playing, web->mix, with_voices ? voices : nullptr, kBlockFrames);
  return static_cast<int>(frames) * web->frame_bytes;
}

// The voices heard in the block after the one rendered last, bit v for voice v; returns those
// the song has, 0 with no song playing.
EMSCRIPTEN_KEEPALIVE int web_SetVoices(WebSong* web, int heard) {
  if (web == nullptr) return 0;
  kelmar_set_voices(web->playing, static_cast<uint32_t>(heard));
  return static_cast<int>(kelmar_voices(web->playing));
}

// Voice v's name ("L1" ... "R4", "1" ... "4"); empty for a voice the song playing has not.
EMSCRIPTEN_KEEPALIVE const char* web_VoiceName(const WebSong* web, int voice) {
  const char* name = web != nullptr ? kelmar_voice_name(web->playing, voice) : nullptr;
  return name != nullptr ? name : "";
}

// To the whole second at or before target_ms; returns the position reached in ms.
EMSCRIPTEN_KEEPALIVE int web_SeekMs(WebSong* web, int target_ms) {
  if (web == nullptr || web->playing == nullptr) return 0;
  const int32_t whole_second_ms = SeekTargetMs(target_ms < 0 ? 0 : target_ms);
  kelmar_seek_ms(web->playing, whole_second_ms);
  return whole_second_ms;
}

// Fills and returns the register bytes of the song's last player call. Fixed for the
// handle's life.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_Registers(WebSong* web) {
  if (web == nullptr) return &kNoRegisters.chips;
  web->registers = kNoRegisters;
  kelmar_registers library;
  if (web->probing) {
    web->registers = engine_Registers(web->probe);
  } else if (kelmar_song_registers(web->playing, &library) == 0) {
    web->registers.chips = static_cast<uint8_t>(library.chips);
    std::memcpy(web->registers.audctl, library.audctl, sizeof library.audctl);
    std::memcpy(web->registers.audf, library.audf, sizeof library.audf);
    std::memcpy(web->registers.audc, library.audc, sizeof library.audc);
  }
  return &web->registers.chips;
}

}  // extern "C"
