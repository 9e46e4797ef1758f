// The library's songs: a Song of the engine with a fresh generator, the caller's frames cut
// from its blocks, the limit and the exact seek; or a song's player alone, stepped call by call.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine.h"
#include "file_types.h"
#include "format_records.h"
#include "host_os.h"
#include "kelmar.h"
#include "pokey.h"
#include "song_formats.h"
#include "utf8_text.h"

struct kelmar_song {
  Song engine{RandomKind::kFresh};
  std::string title_utf8;
  kelmar_info info = {};
  const kelmar_format* format = nullptr;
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
  // The block's channel levels, frame by frame, while the heard voices are not all or the
  // voices are rendered.
  uint32_t levels[kBlockFrames * KELMAR_MAX_VOICES];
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
  const SongFormat* row = FormatOfExtension(engine.extension);
  song.format = FormatRecord(row);
  // A stored title is Latin-1; a path is the system's own text.
  song.title_utf8 = row->stores_title ? Latin1ToUtf8(engine.title) : PathToUtf8(engine.title);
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

// One bit per voice of the song.
uint32_t AllVoices(const kelmar_song& song) {
  return (1u << song.info.voices) - 1u;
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
  song->heard = AllVoices(*song);
  SetError(error, KELMAR_OK, 0, "");
  return song;
}

int64_t LimitFrames(const kelmar_song& song) {
  if (song.limit >= 0) return song.limit;
  if (song.limit == KELMAR_LIMIT_AT_LENGTH && song.info.ends == 0) return song.length_frames;
  return INT64_MAX;
}

// The engine's next block of up to `wanted` frames, or false at the song's end. A call hands
// out every frame of the blocks it renders, so that the heard voices set between calls count
// from the next frame: the block that follows is rendered with the levels they need.
bool NextBlock(kelmar_song& song, int64_t wanted, bool levels) {
  if (song.ended) return false;
  const int frames = static_cast<int>(std::min<int64_t>(wanted, kBlockFrames));
  const int bytes = engine_RenderFrames(song.engine, frames, levels ? song.levels : nullptr);
  song.block_frames = bytes / song.frame_bytes;
  song.block_at = 0;
  if (song.block_frames == 0) song.ended = true;
  return !song.ended;
}

// Frames of the block from `at` into the caller's buffers: the mix of the heard voices, and
// each voice alone where a buffer is given.
void CopyFrames(const kelmar_song& song, int at, int64_t count, int16_t* mix,
                int16_t* const* voices) {
  const int voice_count = song.info.voices;
  if (mix != nullptr) {
    if (song.heard == AllVoices(song)) {
      std::memcpy(mix, song.engine.SampleBuffer + at * song.frame_bytes,
                  static_cast<size_t>(count) * static_cast<size_t>(song.frame_bytes));
    } else {
      // Each chip's sum of its heard channels, as the emulator's mixer converts its sum.
      uint32_t heard_mask[KELMAR_MAX_VOICES];
      for (int v = 0; v < voice_count; ++v) heard_mask[v] = 0u - (song.heard >> v & 1u);
      const int chips = song.info.chips;
      for (int64_t i = 0; i < count; ++i) {
        const uint32_t* const frame = song.levels + (at + i) * voice_count;
        for (int chip = 0; chip < chips; ++chip) {
          uint32_t sum = 0;
          for (int c = 4 * chip; c < 4 * chip + 4; ++c) sum += frame[c] & heard_mask[c];
          mix[i * chips + chip] = ChipSample(sum);
        }
      }
    }
  }
  if (voices == nullptr) return;
  for (int v = 0; v < voice_count; ++v) {
    int16_t* const out = voices[v];
    if (out == nullptr) continue;
    const uint32_t* level = song.levels + at * voice_count + v;
    for (int64_t i = 0; i < count; ++i, level += voice_count) out[i] = ChipSample(*level);
  }
}

bool AnyVoiceBuffer(const kelmar_song& song, int16_t* const* voices) {
  if (voices == nullptr) return false;
  for (int v = 0; v < song.info.voices; ++v) {
    if (voices[v] != nullptr) return true;
  }
  return false;
}

// kelmar_render and kelmar_render_voices.
size_t RenderSong(kelmar_song& song, int16_t* mix, int16_t* const* voices, size_t max_frames) {
  const int64_t limit = LimitFrames(song);
  const bool voices_wanted = AnyVoiceBuffer(song, voices);
  const bool levels = voices_wanted || song.heard != AllVoices(song);
  size_t written = 0;
  while (written < max_frames && song.position < limit) {
    if (song.block_at == song.block_frames) {
      const int64_t wanted = song.drop > 0 ? song.drop
                                           : std::min(static_cast<int64_t>(max_frames - written),
                                                      limit - song.position);
      if (!NextBlock(song, wanted, levels && song.drop == 0)) break;
    }
    int64_t available = song.block_frames - song.block_at;
    if (song.drop > 0) {
      const int64_t dropped = std::min(available, song.drop);
      song.drop -= dropped;
      song.block_at += static_cast<int>(dropped);
      song.position += dropped;
      continue;
    }
    available = std::min<int64_t>(available, static_cast<int64_t>(max_frames - written));
    available = std::min(available, limit - song.position);
    int16_t* const mix_out =
        mix != nullptr ? mix + written * static_cast<size_t>(song.info.channels) : nullptr;
    if (voices_wanted) {
      int16_t* voice_out[KELMAR_MAX_VOICES] = {};
      for (int v = 0; v < song.info.voices; ++v) {
        if (voices[v] != nullptr) voice_out[v] = voices[v] + written;
      }
      CopyFrames(song, song.block_at, available, mix_out, voice_out);
    } else {
      CopyFrames(song, song.block_at, available, mix_out, nullptr);
    }
    written += static_cast<size_t>(available);
    song.block_at += static_cast<int>(available);
    song.position += available;
  }
  return written;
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

const kelmar_format* kelmar_song_format(const kelmar_song* song) {
  return song != nullptr ? song->format : nullptr;
}

size_t kelmar_render(kelmar_song* song, int16_t* frames, size_t max_frames) {
  // A song opened for its player alone has no emulator to render with.
  if (song == nullptr || frames == nullptr || song->player_only) return 0;
  return RenderSong(*song, frames, nullptr, max_frames);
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
  song->heard = heard & AllVoices(*song);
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

size_t kelmar_render_voices(kelmar_song* song, int16_t* mix, int16_t* const* voices,
                            size_t max_frames) {
  if (song == nullptr || song->player_only) return 0;
  return RenderSong(*song, mix, voices, max_frames);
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
