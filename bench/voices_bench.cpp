// The cost of the voices: each song rendered whole by the library three ways, interleaved run
// by run in this process: the mix alone (kelmar_render), the mix with one voice muted, and the
// stems render (the mix and every voice alone in one pass, kelmar_render_voices). Prints the
// best time of each and the muted and stems renders over the mix.
// Usage: voices_bench [--runs N] [SONG...]; without songs, the demo songs (see bench_songs.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_songs.h"
#include "kelmar.h"

namespace {

enum class Way { kMix, kMuted, kStems };

// Seconds for one render of the whole song (the load untimed), or a negative value when it
// does not load.
double RenderOnce(const std::string& path, Way way) {
  constexpr size_t kPiece = 576;
  kelmar_song* song = kelmar_open_file(path.c_str(), nullptr);
  if (song == nullptr) return -1;
  kelmar_info info;
  kelmar_song_info(song, &info);
  if (way == Way::kMuted) kelmar_set_voices(song, KELMAR_ALL_VOICES & ~1u);
  std::vector<int16_t> mix(kPiece * 2);
  std::vector<std::vector<int16_t>> voices(KELMAR_MAX_VOICES, std::vector<int16_t>(kPiece));
  int16_t* voice_out[KELMAR_MAX_VOICES] = {};
  for (int v = 0; v < info.voices; ++v) voice_out[v] = voices[static_cast<size_t>(v)].data();
  const auto start = std::chrono::steady_clock::now();
  if (way == Way::kStems) {
    while (kelmar_render_voices(song, mix.data(), voice_out, kPiece) > 0) {
    }
  } else {
    while (kelmar_render(song, mix.data(), kPiece) > 0) {
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kelmar_close(song);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  const std::vector<std::string> songs = SongArguments(argc, argv, 1, "--runs", &runs);
  std::printf("%-28s %9s %9s %9s %11s %11s\n", "song", "mix ms", "muted ms", "stems ms",
              "muted/mix", "stems/mix");
  double total[3] = {0, 0, 0};
  for (const std::string& song : songs) {
    double best[3] = {1e30, 1e30, 1e30};
    for (int run = 0; run < runs; ++run) {
      for (const Way way : {Way::kMix, Way::kMuted, Way::kStems}) {
        const double seconds = RenderOnce(song, way);
        if (seconds < 0) {
          std::fprintf(stderr, "voices_bench: cannot load %s\n", song.c_str());
          return 1;
        }
        double& slot = best[static_cast<int>(way)];
        slot = std::min(slot, seconds);
      }
    }
    for (int w = 0; w < 3; ++w) total[w] += best[w];
    std::printf("%-28s %9.2f %9.2f %9.2f %11.2f %11.2f\n",
                std::filesystem::path(song).filename().string().c_str(), best[0] * 1000,
                best[1] * 1000, best[2] * 1000, best[1] / best[0], best[2] / best[0]);
  }
  std::printf("%-28s %9.2f %9.2f %9.2f %11.2f %11.2f\n", "all songs", total[0] * 1000,
              total[1] * 1000, total[2] * 1000, total[1] / total[0], total[2] / total[0]);
  return 0;
}
