// One song renders in this process; several render in parallel, one child process per song,
// since the module holds one song at a time and each song's noise starts from a fresh random
// sequence.
#include "render_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "audio_format.h"
#include "audio_libraries.h"
#include "file_output.h"
#include "library_render.h"
#include "module_host.h"
#include "output_destination.h"
#include "progress.h"
#include "song_start.h"
#include "text_format.h"
#include "worker_lifetime.h"

extern char** environ;

namespace {

// The temporary file that a signal interrupting the render removes.
int FolderForSignal = -1;
char TempNameForSignal[4096];

void RemoveTempAndExit(int signal_number) {
  if (TempNameForSignal[0] != '\0') unlinkat(FolderForSignal, TempNameForSignal, 0);
  _exit(128 + signal_number);
}

void CatchInterrupts(const OutputDestination& destination) {
  FolderForSignal = destination.folder;
  std::snprintf(TempNameForSignal, sizeof TempNameForSignal, "%s",
                destination.stream ? "" : destination.temp_name.c_str());
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    signal(signal_number, RemoveTempAndExit);
  }
}

void ReleaseInterrupts() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
  TempNameForSignal[0] = '\0';
}

void Fail(const std::string& file, const std::string& reason) {
  EndProgress();
  ReportError(file, reason);
}

// The error line of an output that could not be created or written, with the reason when the
// file output knows one.
std::string CannotWriteOutput() {
  const std::string error = "cannot write output";
  return FileOutputError().empty() ? error : error + ": " + FileOutputError();
}

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

const OutputFormat* FormatOf(const std::string& format, const std::string& output) {
  return format.empty() ? FormatByPath(output) : FormatByName(format);
}

// The TMC song name, as the module reads it from a file that is not playing; an MPT song's
// title is its path, which says nothing a tag should carry.
std::string SongTitle(const std::string& song) {
  char title[kHostTitleBuffer] = {};
  Module->GetFileInfo(song.c_str(), title, nullptr);
  if (song.size() < 4 || strcasecmp(song.c_str() + song.size() - 4, ".mpt") == 0) return "";
  std::string name = title;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return Latin1ToUtf8(name);
}

// floor(seconds x 44100) frames, held to what the file output can count: a --max-seconds or
// --fade of any size is a plan, never an overflow.
int64_t PlanFrames(double seconds) {
  const double frames = std::floor(seconds * kSampleRate);
  return frames < static_cast<double>(kMaxPlanFrames) ? static_cast<int64_t>(frames)
                                                      : kMaxPlanFrames;
}

// The whole second the module's seek rounds the start down to.
int StartMs(const RenderOptions& options) {
  if (options.start_seconds < 0) return 0;
  const long ms = std::lround(options.start_seconds * 1000);
  return static_cast<int>(std::min<long>(ms - ms % 1000, INT32_MAX - INT32_MAX % 1000));
}

// A render that failed after its output was chosen: nothing is left under a temporary name.
int GiveUp(OutputDestination& destination) {
  AbandonDestination(destination);
  ReleaseInterrupts();
  CloseDestination(destination);
  return 1;
}

// Plays the song into the file output through the module record and its decode thread, as a
// media player plays it, with the C library's rand().
PlayedSong PlayThroughRecord(const std::string& song, FileOutputPlan plan,
                             const RenderOptions& options) {
  plan.title = SongTitle(song);
  plan.wait_for_seek = options.start_seconds >= 0;
  PrepareFileOutput(plan);
  PlayedSong played;
  played.check = StartSong(song, &FileOutput);
  if (!played.check) return played;
  if (plan.wait_for_seek) {
    Module->SetOutputTime(static_cast<int>(std::lround(options.start_seconds * 1000)));
  }
  const bool progress = options.progress && ProgressShown();
  while (!SongEnded() && !FileOutputLimitReached()) {
    WaitForHostEvent(100);
    if (progress) {
      DrawProgress(BaseName(song), static_cast<double>(FileOutputFrames()) /
                                       static_cast<double>(FileOutputExpectedFrames()));
    }
  }
  // The limit is set on the decode thread before any end message could follow it.
  FinishFileOutput(!FileOutputLimitReached());
  played.length_ms = Module->GetLength();
  Module->Stop();
  if (progress) EndProgress();
  return played;
}

int RenderOneSong(const std::string& song, const std::string& output, const OutputFormat& format,
                  const RenderOptions& options) {
  // Before the module reads the song's title: a FIFO named like a song would block that read
  // for good.
  if (const SongCheck file = PreflightFile(song.c_str()); !file) {
    Fail(song, SongFailureText(file));
    return 1;
  }
  OutputDestination destination;
  std::string error;
  if (!ChooseDestination(output, song, destination, error)) {
    Fail(output, error);
    return 1;
  }
  FileOutputPlan plan;
  plan.destination = &destination;
  plan.format = &format;
  plan.quality = options.quality;
  plan.frame_limit = options.max_seconds >= 0 ? PlanFrames(options.max_seconds) : -1;
  plan.start_ms = StartMs(options);
  plan.fade_frames = PlanFrames(options.fade_seconds);
  plan.fade_always = options.fade_always;
  CatchInterrupts(destination);
  const PlayedSong played =
      options.record ? PlayThroughRecord(song, plan, options) : PlayOnLibrary(song, plan, options);
  if (!played.check) {
    GiveUp(destination);
    if (played.check.failure == SongFailure::kOutputFailed) {
      Fail(output, CannotWriteOutput());
    } else {
      Fail(song, SongFailureText(played.check));
    }
    return 1;
  }
  if (FileOutputFailed) {
    Fail(output, CannotWriteOutput());
    return GiveUp(destination);
  }
  // A batch that has ended wants no more of its outputs.
  if (!ParentStillThere()) return GiveUp(destination);
  if (!CommitDestination(destination, error)) {
    Fail(output, "cannot write output: " + error);
    return GiveUp(destination);
  }
  ReleaseInterrupts();
  CloseDestination(destination);
  if (FileOutputStoppedAtFormatLimit()) {
    ReportError(output, std::string("stopped at the most ") + format.label +
                            " can hold; the rest of the song needs another format");
  } else if (FileOutputCutAtLength()) {
    ReportError(song, "does not end; cut at its length, " + FormatDuration(played.length_ms) +
                          " (--max-seconds renders more)");
  }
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
  arguments.insert(arguments.end(), {"--quality", FormatNumber(options.quality)});
  if (options.fade_seconds > 0) {
    arguments.insert(arguments.end(), {"--fade", FormatNumber(options.fade_seconds)});
  }
  if (options.fade_always) arguments.push_back("--fade-always");
  if (options.record) arguments.push_back("--record");
  arguments.insert(arguments.end(), {"--worker-of", std::to_string(getpid())});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

// What became of the songs of a render into a folder.
struct Tally {
  size_t rendered = 0;
  size_t failed = 0;
  size_t skipped = 0;
};

// Every song renders in a child of its own, so that one that fails, or even crashes, never
// stops the others.
void RenderInChildren(const std::vector<std::pair<std::string, std::string>>& jobs,
                      const RenderOptions& options, Tally& tally) {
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
      const pid_t child = SpawnRender(jobs[next].first, jobs[next].second, options);
      if (child < 0) {
        Fail(jobs[next].first, "cannot start a render process");
        ++tally.failed;
        ++done;
      } else {
        songs[child] = jobs[next].first;
        ++running;
      }
      ++next;
    }
    if (running == 0) continue;
    int child_status = 0;
    const pid_t child = wait(&child_status);
    if (child < 0) break;
    --running;
    ++done;
    if (WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0) {
      ++tally.rendered;
    } else {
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

// Says, before any song is rendered, when this system's libsndfile cannot write the format.
bool FormatWritable(const OutputFormat& format, const std::string& output) {
  std::string error;
  if (!LoadSndfile(error)) {
    Fail(output, error);
    return false;
  }
  for (int channels : {1, 2}) {
    SF_INFO info{};
    info.samplerate = format.sample_rate == 0 ? kSampleRate : format.sample_rate;
    info.channels = channels;
    info.format = format.sndfile_format;
    if (Sndfile.format_check(&info) == 0) {
      Fail(output, std::string("this system's ") + Sndfile.version_string() + " cannot write " +
                       format.label + "; that needs " + format.needs);
      return false;
    }
  }
  if (format.sample_rate != 0 && !LoadSamplerate(error)) {
    Fail(output, std::string(format.label) + " needs resampling to " +
                     std::to_string(format.sample_rate) + " Hz: " + error);
    return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  return path != "-" && access(path.c_str(), F_OK) == 0;
}

}  // namespace

int RunRender(const RenderOptions& options) {
  if (options.worker_of > 0 && !TieToParent(options.worker_of)) return 1;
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
  const OutputFormat* format = nullptr;
  Tally tally;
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
    format = FormatOf(options.format, output);
    if (format == nullptr) {
      Fail(output, "unknown output format (name the file ." + FormatNames() + " or give --format)");
      return 2;
    }
    if (options.skip_existing && Exists(output)) {
      ++tally.skipped;
      continue;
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
  if (!jobs.empty() && !FormatWritable(*format, jobs[0].second)) return 1;

  if (jobs.size() > 1) {
    RenderInChildren(jobs, options, tally);
  } else if (jobs.size() == 1) {
    std::string error;
    if (options.record && !LoadModule(error)) {
      std::fprintf(stderr, "kelmar: %s\n", error.c_str());
      return 1;
    }
    const int status = RenderOneSong(jobs[0].first, jobs[0].second, *format, options);
    if (options.record) UnloadModule();
    ++(status == 0 ? tally.rendered : tally.failed);
  }
  if (!options.directory.empty()) {
    std::fprintf(stderr, "kelmar: %zu rendered, %zu failed", tally.rendered, tally.failed);
    if (tally.skipped > 0) std::fprintf(stderr, ", %zu skipped (already there)", tally.skipped);
    std::fprintf(stderr, "\n");
  }
  return tally.failed > 0 ? 1 : 0;
}
