// The players and the emulator alone, in this process, on each song: a whole song rendered
// by the library (libkelmar), without the plug-in's record, the decode thread, the output
// module or a file. Beside render_bench's figures it shows what that plumbing adds.
// Usage: song_bench [--runs N] [SONG...]; without songs, the demo songs in examples/ (or the
// golden songs while there are none).
// song_bench --compare OLD_SONG_BENCH [--runs N] [SONG...] runs another build's song_bench and
// this one, one song per process, interleaved, and prints old / new per song.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "bench_songs.h"
#include "kelmar.h"

namespace {

struct Render {
  double seconds = 1e30;  // the best run
  double sound_seconds = 0;
};

// Renders the song from its start `runs` times, each a song of its own with a fresh generator,
// as the library plays it.
bool RenderSong(const std::string& song, int runs, Render& render) {
  constexpr size_t kBlockFrames = 576;
  int16_t buffer[2 * kBlockFrames];
  for (int run = 0; run < runs; ++run) {
    // The load and its length dry run are not timed: only the render.
    kelmar_song* library_song = kelmar_open_file(song.c_str(), nullptr);
    if (library_song == nullptr) return false;
    // A song that ends plays to its end; one that does not stops at its length.
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (size_t block; (block = kelmar_render(library_song, buffer, kBlockFrames)) > 0;) {
      frames += static_cast<int64_t>(block);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    render.seconds = std::min(render.seconds, seconds);
    render.sound_seconds = static_cast<double>(frames) / KELMAR_SAMPLE_RATE;
    kelmar_close(library_song);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (CompareArgs compare; ParseCompareArgs(argc, argv, &compare)) {
    return CompareSongTables(compare, OwnBinary());
  }
  int runs = 5;
  const std::vector<std::string> songs = SongArguments(argc, argv, 1, "--runs", &runs);
  if (songs.empty()) {
    std::fprintf(stderr, "song_bench: no songs\n");
    return 1;
  }
  std::printf("%-40s %9s %10s %12s\n", "song", "sound s", "best ms", "x real time");
  double total_sound = 0;
  double total_time = 0;
  for (const std::string& song : songs) {
    Render render;
    if (!RenderSong(song, runs, render)) {
      std::fprintf(stderr, "song_bench: cannot load %s\n", song.c_str());
      return 1;
    }
    total_sound += render.sound_seconds;
    total_time += render.seconds;
    std::printf("%-40s %9.2f %10.2f %12.0f\n",
                std::filesystem::path(song).filename().string().c_str(), render.sound_seconds,
                render.seconds * 1000, render.sound_seconds / render.seconds);
  }
  std::printf("%-40s %9.2f %10.2f %12.0f\n", "all songs", total_sound, total_time * 1000,
              total_sound / total_time);
  return 0;
}
