#include "player_file_fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_types.h"
#include "song.h"
#include "tmc_player.h"

namespace {

constexpr int kMaxCalls = 3000;
constexpr int64_t kMaxSeekCalls = 5000;  // the seek replays the song up to its target
constexpr int kMsPerFrame = 20;
constexpr int kCallsAfterSeek = 500;

// A volatile sink, so the register reads are not optimised away.
volatile uint32_t Sink;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

// One file per process and extension: parallel fuzzing jobs are separate processes.
const std::string& SongPath(const char* extension) {
  static std::string path;
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/kelmar_fuzz_" +
           std::to_string(getpid()) + extension;
    std::atexit([] { std::remove(path.c_str()); });
  }
  return path;
}

bool WriteSong(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Calls the player until it reports the end or `limit` calls have returned 0; returns the
// number of calls that returned 0.
int PlayCalls(Song& song, int limit, bool& ended) {
  const int channels = song.EmulatedPokeys * 4;
  ended = false;
  int calls = 0;
  while (calls < limit) {
    if (player_PlayerCall(song) < 0) {
      // The end is reported again on every further call.
      Check(player_PlayerCall(song) < 0, "a call after the end returned 0");
      ended = true;
      return calls;
    }
    ++calls;
    uint32_t sum = 0;
    for (int chip = 0; chip < song.EmulatedPokeys; ++chip) {
      sum += player_GetAUDCTL(song, uint8_t(chip));
    }
    for (int c = 0; c < channels; ++c) {
      sum += player_GetAUDF(song, uint8_t(c)) + player_GetAUDC(song, uint8_t(c));
    }
    Sink = Sink + sum;
  }
  return calls;
}

// Both players replay, on a seek, one call for every multiple of 20 / FPJ ms strictly before
// the target.
int64_t SeekCalls(int32_t ms, int fpj) {
  const int64_t limit = int64_t{ms} * fpj;
  return limit <= kMsPerFrame ? 0 : (limit - 1) / kMsPerFrame;
}

}  // namespace

void FuzzPlayerFile(const uint8_t* data, size_t size, const char* extension) {
  const std::string& path = SongPath(extension);
  if (!WriteSong(path, data, size)) return;
  const uint8_t code = CheckFileNameExt(path.c_str());
  Song song(RandomKind::kFresh);
  Check(BindPlayer(song, code), "the song's extension is not ours");
  const bool is_tmc = code != kExtMpt;

  if (is_tmc) {
    // The title of a file that is not loaded, read from its beginning alone.
    char title[64];
    std::memset(title, 0x55, sizeof title);
    if (tmc_GetFileInfoName(path.c_str(), title) >= 0) {
      Check(std::memchr(title, 0, 30) != nullptr, "file title not terminated within 30 bytes");
    }
  }

  if (player_LoadFile(song, path.c_str()) < 0) {
    player_Free(song);  // as the host's stop does after a failed load
    return;
  }
  player_Reset(song);
  const int fpj = player_GetFPJ(song);
  Check(fpj >= 1, "fewer than one player call per frame");
  const int length_ms = player_GetRealSongLengthInMs(song);
  Check(length_ms >= 0, "negative song length");

  bool ended = false;
  const int calls = PlayCalls(song, kMaxCalls, ended);
  // The length at load is the time of the calls that return 0 before the end; MPT songs
  // without an end marker report one pass through their positions, so only a song that
  // ended can be compared both ways.
  const int64_t played_ms = int64_t{calls} * kMsPerFrame / fpj;
  if (ended) Check(length_ms == played_ms, "length differs from the calls played");
  if (!ended && is_tmc) Check(length_ms >= played_ms, "length shorter than the calls played");

  // A seek to a whole second, chosen by the input, kept short enough to stay quick.
  int32_t target_ms = size > 0 ? (data[size - 1] % 8) * 1000 : 0;
  while (target_ms > 0 && SeekCalls(target_ms, fpj) > kMaxSeekCalls) target_ms -= 1000;
  player_MakeJumpToMs(song, target_ms);
  // A song that ended must end again after exactly the calls that the seek left; one that
  // did not is played on for a while.
  const int64_t left = calls - SeekCalls(target_ms, fpj);
  const int64_t expected = left > 0 ? left : 0;
  bool ended_after_seek = false;
  const int calls_after_seek =
      PlayCalls(song, ended ? static_cast<int>(expected) + 1 : kCallsAfterSeek, ended_after_seek);
  if (ended) {
    Check(ended_after_seek && calls_after_seek == expected, "seek reached the wrong call");
  }

  const char* name = player_GetSongName(song);
  Check(name != nullptr, "no song name");
  Sink = Sink + static_cast<uint32_t>(std::strlen(name));
  Check(player_GetRealSongLengthInMs(song) == length_ms, "length changed while playing");
  player_Free(song);
  player_Free(song);  // a second free finds no song and does nothing
}
