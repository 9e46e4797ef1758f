// Times `kelmar render SONG -o FILE.wav` as a whole (process start, plug-in load, song load
// with its length dry run, rendering through the decode thread and output module, file
// writing) and reports it as x real time, with the peak resident size of the process.
// Each run writes a new file, as a first render does; with --replace each run replaces the
// file of the run before, which costs more on filesystems that store the new data at once
// when a rename replaces a file (ext4 does).
// Usage: render_bench [--runs N] [--replace] [SONG...]; without songs, the demo songs in
// examples/ (or the golden songs while there are none).
// render_bench --compare OLD_KELMAR [--runs N] [SONG...] times another build's kelmar and this
// build's on the same renders, interleaved, and prints old / new per song.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "bench_songs.h"

namespace {

struct Measurement {
  double seconds = 0;
  long peak_rss_kib = 0;
  bool ok = false;
};

Measurement RenderOnce(const std::string& song, const std::string& output) {
  Measurement measurement;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl(KELMAR_HOST_PATH, "kelmar", "render", song.c_str(), "-o", output.c_str(), "--no-progress",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return measurement;
  measurement.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measurement.peak_rss_kib = usage.ru_maxrss;
  measurement.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return measurement;
}

// Seconds of sound in a 16-bit WAV file as kelmar writes it.
double SoundSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  auto le = [&](size_t at, int bytes) {
    unsigned long value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<size_t>(i)];
    return value;
  };
  int channels = 1;
  for (size_t at = 12; at + 8 <= b.size();) {
    const unsigned long size = le(at + 4, 4);
    if (std::memcmp(&b[at], "fmt ", 4) == 0) channels = static_cast<int>(le(at + 10, 2));
    if (std::memcmp(&b[at], "data", 4) == 0) {
      return static_cast<double>(size) / (2.0 * channels) / 44100.0;
    }
    at += 8 + size + (size & 1);
  }
  return 0;
}

// Whole renders by two kelmar builds, each run into a new file.
int CompareRenders(const CompareArgs& args, const std::string& output) {
  std::vector<CompareCase> cases;
  for (const std::string& song : args.songs) {
    const auto render = [&](const std::string& kelmar) {
      return std::vector<std::string>{kelmar, "render", song, "-o", output, "--no-progress"};
    };
    cases.push_back({std::filesystem::path(song).filename().string(), render(args.old_binary),
                     render(KELMAR_HOST_PATH)});
  }
  const int status = CompareBuilds(cases, args.runs, "s",
                                   [&](const std::vector<std::string>& command, double* seconds) {
                                     std::remove(output.c_str());
                                     return ProcessSeconds(command, seconds);
                                   });
  std::remove(output.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string output = std::filesystem::temp_directory_path().string() + "/render_bench_" +
                             std::to_string(getpid()) + ".wav";
  if (CompareArgs compare; ParseCompareArgs(argc, argv, &compare)) {
    return CompareRenders(compare, output);
  }
  int runs = 5;
  bool replace = false;
  std::vector<std::string> songs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--replace") == 0) {
      replace = true;
    } else {
      songs.push_back(argv[i]);
    }
  }
  if (songs.empty()) songs = DefaultSongs();
  if (songs.empty()) {
    std::fprintf(stderr, "render_bench: no songs\n");
    return 1;
  }
  std::printf("%-40s %9s %10s %12s %10s\n", "song", "sound s", "best ms", "x real time",
              "peak MiB");
  double total_sound = 0;
  double total_time = 0;
  long peak = 0;
  int status = 0;
  for (const std::string& song : songs) {
    Measurement best;
    best.seconds = 1e30;
    for (int run = 0; run < runs; ++run) {
      if (!replace) std::remove(output.c_str());
      const Measurement m = RenderOnce(song, output);
      if (!m.ok) {
        std::fprintf(stderr, "render_bench: kelmar render %s failed\n", song.c_str());
        status = 1;
        break;
      }
      if (m.seconds < best.seconds) best.seconds = m.seconds;
      best.peak_rss_kib = std::max(best.peak_rss_kib, m.peak_rss_kib);
    }
    if (status != 0) break;
    const double sound = SoundSeconds(output);
    total_sound += sound;
    total_time += best.seconds;
    peak = std::max(peak, best.peak_rss_kib);
    std::printf("%-40s %9.2f %10.2f %12.0f %10.2f\n",
                std::filesystem::path(song).filename().string().c_str(), sound, best.seconds * 1000,
                sound / best.seconds, static_cast<double>(best.peak_rss_kib) / 1024.0);
  }
  std::remove(output.c_str());
  if (status == 0) {
    std::printf("%-40s %9.2f %10.2f %12.0f %10.2f\n", "all songs", total_sound, total_time * 1000,
                total_sound / total_time, static_cast<double>(peak) / 1024.0);
  }
  return status;
}
