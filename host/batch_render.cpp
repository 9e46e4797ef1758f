/*
 * Renders a list of songs on several threads and reports them in list order. The workers share one
 * Batch: each claims an index from an atomic counter, renders without a lock and passes the result
 * to Finish, which stores it under the mutex and reports as far as the unbroken run of finished
 * songs reaches. The calling thread draws progress only before the workers start and after they
 * have joined, so it needs no lock there.
 */
#include "batch_render.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "progress.h"
#include "temporary_files.h"

namespace {

class Batch {
 public:
  Batch(const std::vector<RenderJob>& jobs, const OutputFormat& format,
        const RenderOptions& options, RenderTally& tally)
      : jobs_(jobs),
        format_(format),
        options_(options),
        tally_(tally),
        finished_(jobs.size()),
        progress_(options.progress && ProgressShown()) {}

  // Takes the next song not yet started until there is none.
  void Work() {
    // The atomic increment gives each index to one worker. Each worker steps once past the end: 10
    // songs on 4 workers leave next_ at 14.
    for (size_t song; (song = next_++) < jobs_.size();) {
      SongRender render;
      try {
        render = RenderSong(jobs_[song], format_, options_, false);
      } catch (const std::exception& failure) {
        // An exception leaving a thread's function would end the process. As a failed result it
        // also fills the song's place, without which no later song would be reported.
        render = {false, {{jobs_[song].song, failure.what()}}};
      }
      Finish(song, std::move(render));
    }
  }

  void Show() {
    if (!progress_) return;
    DrawProgress(std::to_string(done_) + "/" + std::to_string(jobs_.size()) + " songs",
                 static_cast<double>(done_) / static_cast<double>(jobs_.size()));
  }

  void End() {
    if (progress_) EndProgress();
  }

 private:
  // Reports every song whose turn has come: this one, if all before it are reported, and
  // those after it that finished first.
  void Finish(size_t song, SongRender render) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_[song] = std::move(render);
    ++done_;
    // If songs 2 and 1 finish before 0, they wait here; when 0 arrives, the loop reports 0, 1 and
    // 2 and reported_ becomes 3.
    for (; reported_ < finished_.size() && finished_[reported_]; ++reported_) {
      const SongRender& turn = *finished_[reported_];
      PrintMessages(turn.messages);
      ++(turn.rendered ? tally_.rendered : tally_.failed);
      finished_[reported_].reset();
    }
    Show();
  }

  const std::vector<RenderJob>& jobs_;
  const OutputFormat& format_;
  const RenderOptions& options_;
  RenderTally& tally_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  std::vector<std::optional<SongRender>> finished_;  // by song, until its turn to be reported
  size_t reported_ = 0;
  size_t done_ = 0;
  bool progress_;
};

}  // namespace

int CoreCount() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // Where the affinity call fails, the hardware count stands in; that may be 0, which the clamp
  // raises to 1.
  int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(count, 1, kMaxJobs);
}

void RenderInThreads(const std::vector<RenderJob>& jobs, const OutputFormat& format,
                     const RenderOptions& options, RenderTally& tally) {
  const size_t threads = std::min(jobs.size(), static_cast<size_t>(std::max(1, options.jobs)));
  size_t files_per_song = 1;
  for (const RenderJob& job : jobs) files_per_song = std::max(files_per_song, FilesOf(job));
  // Sized by the largest job, since every thread may hold one like it: 4 threads and 9 files make
  // 36.
  WatchTemporaryFiles(threads * files_per_song, true);
  Batch batch(jobs, format, options, tally);
  batch.Show();
  std::vector<std::thread> workers;
  try {
    while (workers.size() < threads) workers.emplace_back([&batch] { batch.Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those there take every song between them.
  }
  if (workers.empty()) batch.Work();
  // The workers use batch, which lives on this stack, so all must have ended before it goes.
  for (std::thread& worker : workers) worker.join();
  batch.End();
  EndTemporaryFileWatch();
}
