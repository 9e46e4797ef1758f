/*
 * Runs each job as a new process of this same program, handing it the options as command-line
 * arguments. One loop fills the free places, blocks in wait() until a child ends, counts it by its
 * exit status, and fills again. The songs map leads from the process id that wait() returns back
 * to the song, for the message about a child ended by a signal.
 */
#include "record_batch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "progress.h"

extern char** environ;

namespace {

// Seventeen significant digits are enough to give the same double back when parsed, so 0.1 travels
// as 0.10000000000000001.
std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

pid_t SpawnRender(const RenderJob& job, const RenderOptions& options) {
  std::vector<std::string> arguments = {"kelmar", "render",   job.song,
                                        "-o",     job.output, "--no-progress"};
  if (!options.format.empty()) arguments.insert(arguments.end(), {"--format", options.format});
  if (options.start_seconds >= 0) {
    arguments.insert(arguments.end(), {"--start", FormatNumber(options.start_seconds)});
  }
  if (options.max_seconds >= 0) {
    arguments.insert(arguments.end(), {"--max-seconds", FormatNumber(options.max_seconds)});
  }
  arguments.insert(arguments.end(), {"--quality", FormatNumber(options.quality)});
  if (options.fade_seconds > 0) {
    arguments.insert(arguments.end(), {"--fade", FormatNumber(options.fade_seconds)});
  }
  if (options.fade_always) arguments.push_back("--fade-always");
  if (options.record) arguments.push_back("--record");
  // The child's RunRender passes this process id to TieToParent before it does anything else.
  arguments.insert(arguments.end(), {"--worker-of", std::to_string(getpid())});
  std::vector<char*> argv;
  // The pointers lead into the strings of arguments, so that vector must not change from here
  // until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

void Fail(const std::string& file, const std::string& reason) {
  PrintMessages({{file, reason}});
}

}  // namespace

void RenderInChildren(const std::vector<RenderJob>& jobs, const RenderOptions& options,
                      RenderTally& tally) {
  // At least one place, since with none the loop below would start nothing and never end.
  const size_t parallel = static_cast<size_t>(std::max(1, options.jobs));
  size_t next = 0;
  size_t running = 0;
  size_t done = 0;
  std::map<pid_t, std::string> songs;  // of the children running
  const bool progress = options.progress && ProgressShown();
  auto show = [&] {
    if (progress) {
      DrawProgress(std::to_string(done) + "/" + std::to_string(jobs.size()) + " songs",
                   static_cast<double>(done) / static_cast<double>(jobs.size()));
    }
  };
  show();
  while (done < jobs.size()) {
    while (running < parallel && next < jobs.size()) {
      const pid_t child = SpawnRender(jobs[next], options);
      if (child < 0) {
        Fail(jobs[next].song, "cannot start a render process");
        ++tally.failed;
        ++done;
      } else {
        songs[child] = jobs[next].song;
        ++running;
      }
      ++next;
    }
    // No child runs only when every remaining spawn failed; done has then reached the job count,
    // and wait() would have nothing to wait for.
    if (running == 0) continue;
    int child_status = 0;
    const pid_t child = wait(&child_status);
    if (child < 0) break;
    --running;
    ++done;
    if (WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0) {
      ++tally.rendered;
    } else {
      // A child that exits with an error gets no message here: it shares this process's standard
      // error and can report there itself. One ended by a signal cannot.
      ++tally.failed;
      if (WIFSIGNALED(child_status)) {
        Fail(songs[child],
             std::string("the render was ended by ") + strsignal(WTERMSIG(child_status)));
      }
    }
    show();
  }
  if (progress) EndProgress();
}
