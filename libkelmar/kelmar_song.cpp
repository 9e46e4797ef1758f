// The library's songs: a Song of the engine with a fresh generator, the caller's frames cut
// from its blocks, the limit and the exact seek; or a song's player alone, stepped call by call.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine.h"
#include "file_types.h"
#include "host_os.h"
#include "kelmar.h"
#include "song_formats.h"
#include "utf8_text.h"

struct kelmar_song {
  Song engine{RandomKind::kFresh};
  std::string title_utf8;
  kelmar_info info = {};
  int frame_bytes = 0;
  int64_t length_frames = 0;
  int64_t limit = KELMAR_LIMIT_AT_LENGTH;
  int64_t position = 0;                // the next frame handed out, from the song's start
  int64_t drop = 0;                    // frames still to drop before the position is reached
  int block_frames = 0;                // frames in the engine's block
  int block_at = 0;                    // the next of them to hand out
  bool ended = false;                  // the player has reported the song's end
  bool player_only = false;            // opened without an emulator, for kelmar_step_player alone
  uint32_t heard = KELMAR_ALL_VOICES;  // the voices in the mix, only the song's own bits
};

namespace {

void SetError(kelmar_error* error, kelmar_status status, int os_error, const char* text) {
  if (error == nullptr) return;
  error->status = status;
  error->os_error = os_error;
  std::snprintf(error->text, sizeof error->text, "%s", text);
}

// A file that open() would block on (a FIFO) or that holds no song bytes (a folder, a device)
// is refused before any player reads it: the host kit's check, which every host makes.
bool CheckReadableFile(const char* path, kelmar_error* error) {
  int os_error = 0;
  switch (OsCheckSongFile(path, os_error)) {
    case OsFileCheck::kReadable:
      return true;
    case OsFileCheck::kMissing:
      SetError(error, KELMAR_ERROR_UNREADABLE, os_error, "no such file");
      return false;
    case OsFileCheck::kNotRegularFile:
      SetError(error, KELMAR_ERROR_UNREADABLE, 0, "not a regular file");
      return false;
    case OsFileCheck::kUnreadable:
      break;
  }
  SetError(error, KELMAR_ERROR_UNREADABLE, os_error, std::strerror(os_error));
  return false;
}

void FillInfo(kelmar_song& song) {
  const EngineInfo engine = engine_Info(song.engine);
  song.title_utf8 =
      engine.extension == kExtMpt ? PathToUtf8(engine.title) : Latin1ToUtf8(engine.title);
  kelmar_info& info = song.info;
  info.format = engine.format;
  info.chips = engine.chips;
  info.channels = engine.chips;
  info.voices = 4 * engine.chips;
  info.calls_per_frame = engine.fpj;
  info.title = engine.title;
  info.title_utf8 = song.title_utf8.c_str();
  info.length_ms = engine.length_ms;
  info.ends = engine.ends ? 1 : 0;
  song.frame_bytes = kBytesPerSample * engine.chips;
  song.length_frames = int64_t{engine.length_ms} * kSampleRate / 1000;
}

template <typename Open>
kelmar_song* OpenSong(const char* name, kelmar_error* error, bool player_only, Open open) {
  const uint8_t extension = CheckFileNameExt(name);
  if (extension == kExtNone) {
    SetError(error, KELMAR_ERROR_UNKNOWN_EXTENSION, 0, "unrecognised extension");
    return nullptr;
  }
  kelmar_song* song = new (std::nothrow) kelmar_song;
  if (song == nullptr) {
    SetError(error, KELMAR_ERROR_OUT_OF_MEMORY, 0, "out of memory");
    return nullptr;
  }
  song->player_only = player_only;
  try {
    if (open(song->engine) != EngineOpenResult::kOpened) {
      delete song;
      SetError(error, KELMAR_ERROR_NOT_A_SONG, 0, FormatOfExtension(extension)->not_a_song);
      return nullptr;
    }
    FillInfo(*song);
  } catch (const std::bad_alloc&) {
    delete song;
    SetError(error, KELMAR_ERROR_OUT_OF_MEMORY, 0, "out of memory");
    return nullptr;
  }
  song->heard = (1u << song->info.voices) - 1u;
  SetError(error, KELMAR_OK, 0, "");
  return song;
}

int64_t LimitFrames(const kelmar_song& song) {
  if (song.limit >= 0) return song.limit;
  if (song.limit == KELMAR_LIMIT_AT_LENGTH && song.info.ends == 0) return song.length_frames;
  return INT64_MAX;
}

// The engine's next block, or false at the song's end.
bool NextBlock(kelmar_song& song) {
  if (song.ended) return false;
  const int bytes = get_576_samples(song.engine);
  song.block_frames = bytes / song.frame_bytes;
  song.block_at = 0;
  if (song.block_frames == 0) song.ended = true;
  return !song.ended;
}

}  // namespace

extern "C" {

const char* kelmar_version(void) {
  return KELMAR_VERSION_STRING;
}

int kelmar_version_number(void) {
  return KELMAR_VERSION_NUMBER;
}

const char* kelmar_error_text(kelmar_status status) {
  switch (status) {
    case KELMAR_OK:
      return "no error";
    case KELMAR_ERROR_UNKNOWN_EXTENSION:
      return "unrecognised extension";
    case KELMAR_ERROR_NOT_A_SONG:
      return "not a song";
    case KELMAR_ERROR_UNREADABLE:
      return "cannot read the file";
    case KELMAR_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case KELMAR_ERROR_INVALID_ARGUMENT:
      return "invalid argument";
  }
  return "unknown error";
}

kelmar_song* kelmar_open_file(const char* path, kelmar_error* error) {
  if (path == nullptr) {
    SetError(error, KELMAR_ERROR_INVALID_ARGUMENT, 0, "no path");
    return nullptr;
  }
  if (!CheckReadableFile(path, error)) return nullptr;
  return OpenSong(path, error, false, [path](Song& engine) { return engine_Open(engine, path); });
}

kelmar_song* kelmar_open_file_player_only(const char* path, kelmar_error* error) {
  if (path == nullptr) {
    SetError(error, KELMAR_ERROR_INVALID_ARGUMENT, 0, "no path");
    return nullptr;
  }
  if (!CheckReadableFile(path, error)) return nullptr;
  return OpenSong(path, error, true,
                  [path](Song& engine) { return engine_OpenPlayerOnly(engine, path); });
}

kelmar_song* kelmar_open_memory(const void* bytes, size_t size, const char* file_name,
                                kelmar_error* error) {
  if (file_name == nullptr || (bytes == nullptr && size > 0)) {
    SetError(error, KELMAR_ERROR_INVALID_ARGUMENT, 0, "no bytes or no file name");
    return nullptr;
  }
  if (size > KELMAR_MAX_SONG_BYTES) {
    SetError(error, KELMAR_ERROR_INVALID_ARGUMENT, 0, "larger than any song file");
    return nullptr;
  }
  return OpenSong(file_name, error, false, [&](Song& engine) {
    return engine_OpenBytes(engine, static_cast<const uint8_t*>(bytes), size, file_name);
  });
}

void kelmar_close(kelmar_song* song) {
  delete song;
}

int kelmar_song_info(const kelmar_song* song, kelmar_info* info) {
  if (song == nullptr || info == nullptr) return -1;
  *info = song->info;
  return 0;
}

size_t kelmar_render(kelmar_song* song, int16_t* frames, size_t max_frames) {
  // A song opened for its player alone has no emulator to render with.
  if (song == nullptr || frames == nullptr || song->player_only) return 0;
  const int64_t limit = LimitFrames(*song);
  auto* out = reinterpret_cast<uint8_t*>(frames);
  size_t written = 0;
  while (written < max_frames && song->position < limit) {
    if (song->block_at == song->block_frames && !NextBlock(*song)) break;
    int64_t available = song->block_frames - song->block_at;
    if (song->drop > 0) {
      const int64_t dropped = std::min(available, song->drop);
      song->drop -= dropped;
      song->block_at += static_cast<int>(dropped);
      song->position += dropped;
      continue;
    }
    available = std::min<int64_t>(available, static_cast<int64_t>(max_frames - written));
    available = std::min(available, limit - song->position);
    const size_t bytes = static_cast<size_t>(available) * static_cast<size_t>(song->frame_bytes);
    std::memcpy(out, song->engine.SampleBuffer + song->block_at * song->frame_bytes, bytes);
    out += bytes;
    written += static_cast<size_t>(available);
    song->block_at += static_cast<int>(available);
    song->position += available;
  }
  return written;
}

int kelmar_set_limit(kelmar_song* song, int64_t frames) {
  if (song == nullptr || frames < KELMAR_LIMIT_NONE) return -1;
  song->limit = frames;
  return 0;
}

int64_t kelmar_position(const kelmar_song* song) {
  return song != nullptr ? song->position : 0;
}

int kelmar_seek_ms(kelmar_song* song, int64_t ms) {
  if (song == nullptr || ms < 0 || song->player_only) return -1;
  // The player counts positions in int32 milliseconds; a target past that is past every song.
  const int64_t target_ms = std::min<int64_t>(ms, INT32_MAX);
  const int64_t target_frame = (target_ms * kSampleRate + 999) / 1000;
  const int32_t whole_second_ms = engine_SeekMs(song->engine, static_cast<int32_t>(target_ms));
  song->position = int64_t{whole_second_ms} / 1000 * kSampleRate;
  song->drop = target_frame - song->position;
  song->block_frames = song->block_at = 0;
  song->ended = false;
  return 0;
}

int kelmar_set_voices(kelmar_song* song, uint32_t heard) {
  if (song == nullptr) return -1;
  song->heard = heard & ((1u << song->info.voices) - 1u);
  return 0;
}

uint32_t kelmar_voices(const kelmar_song* song) {
  return song != nullptr ? song->heard : 0u;
}

const char* kelmar_voice_name(const kelmar_song* song, int voice) {
  if (song == nullptr || voice < 0 || voice >= song->info.voices) return nullptr;
  static const char* const kTmcNames[] = {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4"};
  static const char* const kMptNames[] = {"1", "2", "3", "4"};
  return song->info.chips == 2 ? kTmcNames[voice] : kMptNames[voice];
}

// Not yet applied: the mix is kelmar_render's and the voices are left as they are.
size_t kelmar_render_voices(kelmar_song* song, int16_t* mix, int16_t* const* voices,
                            size_t max_frames) {
  (void)voices;
  if (mix == nullptr) return 0;
  return kelmar_render(song, mix, max_frames);
}

int kelmar_song_registers(const kelmar_song* song, kelmar_registers* registers) {
  if (song == nullptr || registers == nullptr) return -1;
  const EngineRegisters regs = engine_Registers(song->engine);
  registers->chips = regs.chips;
  std::memcpy(registers->audctl, regs.audctl, sizeof registers->audctl);
  std::memcpy(registers->audf, regs.audf, sizeof registers->audf);
  std::memcpy(registers->audc, regs.audc, sizeof registers->audc);
  return 0;
}

int kelmar_step_player(kelmar_song* song) {
  if (song == nullptr || !song->player_only) return -1;
  if (song->ended) return 0;
  if (!engine_StepPlayer(song->engine)) {
    song->ended = true;
    return 0;
  }
  return 1;
}

}  // extern "C"
