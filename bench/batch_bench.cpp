// A batch of songs rendered in 1, 2, 4 and 8 threads at once in one process, each song a library
// song of its own: the throughput (seconds of sound per second of wall time) should grow with the
// threads, since songs share nothing.
// Usage: batch_bench [--copies N] [SONG...]; without songs, the demo songs; each song is
// rendered N times (default 8) in the batch.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_songs.h"
#include "kelmar.h"

namespace {

// Renders one song whole; its seconds of sound.
double RenderWhole(const std::string& path) {
  kelmar_song* song = kelmar_open_file(path.c_str(), nullptr);
  if (song == nullptr) return 0;
  int16_t block[2 * 4096];
  size_t frames = 0;
  for (size_t got; (got = kelmar_render(song, block, 4096)) > 0;) frames += got;
  kelmar_close(song);
  return static_cast<double>(frames) / KELMAR_SAMPLE_RATE;
}

// Seconds of sound per second of wall time for the batch in `threads` threads, each taking the
// next song until none is left.
double Throughput(const std::vector<std::string>& batch, unsigned threads) {
  std::atomic<size_t> next{0};
  std::atomic<int64_t> sound_us{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < batch.size();) {
        sound_us += static_cast<int64_t>(RenderWhole(batch[i]) * 1e6);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(sound_us) / 1e6 / wall;
}

}  // namespace

int main(int argc, char** argv) {
  int copies = 8;
  const std::vector<std::string> songs = SongArguments(argc, argv, 1, "--copies", &copies);
  std::vector<std::string> batch;
  for (int c = 0; c < copies; ++c) batch.insert(batch.end(), songs.begin(), songs.end());
  std::printf("%zu songs, %u cores\n", batch.size(), std::thread::hardware_concurrency());
  std::printf("%-8s %14s %10s\n", "threads", "x real time", "speed-up");
  double one = 0;
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    const double throughput = Throughput(batch, threads);
    if (threads == 1) one = throughput;
    std::printf("%-8u %14.0f %10.2f\n", threads, throughput, throughput / one);
  }
  return 0;
}
