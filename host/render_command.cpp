// One song renders in this process; several render in parallel, one child process per song,
// since the module holds one song at a time and each song's noise starts from a fresh random
// sequence.
#include "render_command.h"

#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "file_output.h"
#include "module_host.h"
#include "progress.h"
#include "text_format.h"

extern char** environ;

namespace {

constexpr int kSampleRate = 44100;

char TempPathForSignal[4096];  // removed when a signal interrupts the render

void RemoveTempAndExit(int signal_number) {
  if (TempPathForSignal[0] != '\0') unlink(TempPathForSignal);
  _exit(128 + signal_number);
}

void CatchInterrupts(const std::string& temp_path) {
  std::snprintf(TempPathForSignal, sizeof TempPathForSignal, "%s", temp_path.c_str());
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    signal(signal_number, RemoveTempAndExit);
  }
}

void ReleaseInterrupts() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
  TempPathForSignal[0] = '\0';
}

void Fail(const std::string& file, const std::string& reason) {
  EndProgress();
  ReportError(file, reason);
}

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

bool EndsWith(const std::string& text, const char* ending) {
  const size_t length = std::strlen(ending);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

// The libsndfile major format by name, or by the output's extension; 0 when neither tells.
int MajorFormat(const std::string& format, const std::string& output) {
  if (format == "wav") return SF_FORMAT_WAV;
  if (format == "flac") return SF_FORMAT_FLAC;
  if (!format.empty()) return 0;
  if (EndsWith(output, ".wav")) return SF_FORMAT_WAV;
  if (EndsWith(output, ".flac")) return SF_FORMAT_FLAC;
  return 0;
}

int RenderOneSong(const std::string& song, const std::string& output, int major_format,
                  const RenderOptions& options) {
  const std::string temp_path = output + ".part-" + std::to_string(getpid());
  const int64_t frame_limit =
      options.max_seconds >= 0 ? static_cast<int64_t>(std::floor(options.max_seconds * kSampleRate))
                               : -1;
  const bool seeking = options.start_seconds >= 0;
  CatchInterrupts(temp_path);
  PrepareFileOutput(temp_path, major_format, frame_limit, seeking);
  const SongCheck started = StartSong(song, &FileOutput);
  if (!started) {
    unlink(temp_path.c_str());
    ReleaseInterrupts();
    if (started.failure == SongFailure::kOutputFailed) {
      Fail(output, "cannot write output");
    } else {
      Fail(song, SongFailureText(started));
    }
    return 1;
  }
  if (seeking) Module->SetOutputTime(static_cast<int>(std::lround(options.start_seconds * 1000)));

  int64_t expected_frames = frame_limit;
  if (expected_frames < 0) {
    const int64_t song_ms = Module->GetLength();
    const int64_t start_ms = seeking ? static_cast<int64_t>(options.start_seconds) * 1000 : 0;
    expected_frames = std::max<int64_t>(1, (song_ms - start_ms) * kSampleRate / 1000);
  }
  const bool progress = options.progress && ProgressShown();
  while (!SongEnded() && !FileOutputLimitReached()) {
    WaitForHostEvent(100);
    if (progress) {
      DrawProgress(BaseName(song),
                   static_cast<double>(FileOutputFrames()) / static_cast<double>(expected_frames));
    }
  }
  Module->Stop();
  if (progress) EndProgress();
  if (FileOutputFailed || rename(temp_path.c_str(), output.c_str()) != 0) {
    unlink(temp_path.c_str());
    ReleaseInterrupts();
    Fail(output, "cannot write output");
    return 1;
  }
  ReleaseInterrupts();
  return 0;
}

std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

pid_t SpawnRender(const std::string& song, const std::string& output,
                  const RenderOptions& options) {
  std::vector<std::string> arguments = {"kelmar", "render", song, "-o", output, "--no-progress"};
  if (!options.format.empty()) arguments.insert(arguments.end(), {"--format", options.format});
  if (options.start_seconds >= 0) {
    arguments.insert(arguments.end(), {"--start", FormatNumber(options.start_seconds)});
  }
  if (options.max_seconds >= 0) {
    arguments.insert(arguments.end(), {"--max-seconds", FormatNumber(options.max_seconds)});
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

int RenderInChildren(const std::vector<std::pair<std::string, std::string>>& jobs,
                     const RenderOptions& options) {
  const size_t parallel = static_cast<size_t>(std::max(1, options.jobs));
  size_t next = 0;
  size_t running = 0;
  size_t done = 0;
  int status = 0;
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
      if (SpawnRender(jobs[next].first, jobs[next].second, options) < 0) {
        Fail(jobs[next].first, "cannot start a render process");
        status = 1;
        ++done;
      } else {
        ++running;
      }
      ++next;
    }
    if (running == 0) continue;
    int child_status = 0;
    if (wait(&child_status) < 0) break;
    --running;
    ++done;
    if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) status = 1;
    show();
  }
  if (progress) EndProgress();
  return status;
}

}  // namespace

int RunRender(const RenderOptions& options) {
  if (options.songs.empty()) {
    std::fprintf(stderr, "kelmar: render: no song given\n");
    return 2;
  }
  if (options.output.empty() == options.directory.empty()) {
    std::fprintf(stderr, "kelmar: render: give either -o OUT (one song) or -d DIR\n");
    return 2;
  }
  if (!options.output.empty() && options.songs.size() != 1) {
    std::fprintf(stderr, "kelmar: render: -o takes one song; use -d DIR for several\n");
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> jobs;  // song, output
  std::set<std::string> outputs;
  for (const std::string& song : options.songs) {
    std::string output = options.output;
    if (output.empty()) {
      output = options.directory + "/" + BaseName(song) + "." +
               (options.format.empty() ? std::string("wav") : options.format);
    }
    if (!outputs.insert(output).second) {
      Fail(output, "written by two songs; give each song a different file name");
      return 2;
    }
    if (MajorFormat(options.format, output) == 0) {
      Fail(output, "unknown output format (use .wav or .flac, or --format wav|flac)");
      return 2;
    }
    jobs.emplace_back(song, output);
  }
  if (!options.directory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.directory, error);
    if (error) {
      Fail(options.directory, "cannot create the folder (" + error.message() + ")");
      return 1;
    }
  }
  if (jobs.size() > 1) return RenderInChildren(jobs, options);

  std::string error;
  if (!LoadModule(error)) {
    std::fprintf(stderr, "kelmar: %s\n", error.c_str());
    return 1;
  }
  const int status = RenderOneSong(jobs[0].first, jobs[0].second,
                                   MajorFormat(options.format, jobs[0].second), options);
  UnloadModule();
  return status;
}
