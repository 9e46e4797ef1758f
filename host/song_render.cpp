#include "song_render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <system_error>

#include "file_output.h"
#include "library_render.h"
#include "output_destination.h"
#include "progress.h"
#include "record_render.h"
#include "temporary_files.h"
#include "text_format.h"
#include "worker_lifetime.h"

namespace {

// The whole second the module's seek rounds the start down to.
int StartMs(const RenderOptions& options) {
  if (options.start_seconds < 0) return 0;
  const long ms = std::lround(options.start_seconds * 1000);
  return static_cast<int>(std::min<long>(ms - ms % 1000, INT32_MAX - INT32_MAX % 1000));
}

// The error line of an output that could not be created or written, with the reason when the
// file output knows one.
std::string CannotWriteOutput(const FileOutput& output) {
  const std::string error = "cannot write output";
  return output.Error().empty() ? error : error + ": " + output.Error();
}

// The song played into the output, by the way the options ask for.
PlayedSong Play(const RenderJob& job, FileOutput& output, const VoiceOutputs& voices,
                const RenderOptions& options, bool progress) {
  if (options.record) {
    const int seek_ms = options.start_seconds >= 0
                            ? static_cast<int>(std::lround(options.start_seconds * 1000))
                            : -1;
    return PlayThroughRecord(job.song, output, seek_ms, progress);
  }
  return PlayOnLibrary(job.song, output, voices, StartMs(options), progress);
}

// The paths of the job's files, its output first, then its stems.
std::vector<std::string> PathsOf(const RenderJob& job) {
  std::vector<std::string> paths = {job.output};
  paths.insert(paths.end(), job.stems.begin(), job.stems.end());
  return paths;
}

// Everything of the render from the song's start on, once the destinations of its files (its
// output first, then its stems) are chosen. A failure leaves nothing under a temporary name, and
// no file of the song is put in place unless every one of them is complete.
SongRender RenderInto(std::vector<OutputDestination>& destinations, const RenderJob& job,
                      const OutputFormat& format, const RenderOptions& options, bool progress) {
  SongRender result;
  auto fail = [&](const std::string& file, const std::string& reason) {
    result.messages.push_back({file, reason});
    return result;
  };
  const std::vector<std::string> paths = PathsOf(job);
  FileOutputPlan plan;
  plan.format = &format;
  plan.quality = options.quality;
  plan.frame_limit = options.max_seconds >= 0 ? PlanFrames(options.max_seconds) : -1;
  plan.start_ms = StartMs(options);
  plan.fade_frames = PlanFrames(options.fade_seconds);
  plan.fade_always = options.fade_always;
  PlayedSong played;
  std::vector<bool> output_failed(paths.size());
  std::vector<std::string> output_errors(paths.size());
  bool format_limit = false;
  bool cut_at_length = false;
  {
    std::vector<std::unique_ptr<FileOutput>> outputs;
    for (OutputDestination& destination : destinations) {
      plan.destination = &destination;
      outputs.push_back(std::make_unique<FileOutput>(plan));
    }
    VoiceOutputs voices;
    voices.heard = job.heard;
    for (size_t stem = 1; stem < outputs.size(); ++stem) {
      voices.stems.push_back(outputs[stem].get());
    }
    try {
      played = Play(job, *outputs[0], voices, options, progress);
    } catch (const std::bad_alloc&) {
      return fail(job.song, "out of memory");
    } catch (const std::system_error& error) {
      return fail(job.song, error.what());
    }
    for (size_t file = 0; file < outputs.size(); ++file) {
      outputs[file]->Close();  // a stem left open when another could not be created
      output_failed[file] = outputs[file]->Failed();
      output_errors[file] = CannotWriteOutput(*outputs[file]);
    }
    format_limit = outputs[0]->StoppedAtFormatLimit();
    cut_at_length = outputs[0]->CutAtLength();
  }
  const auto first_failed = std::find(output_failed.begin(), output_failed.end(), true);
  const size_t failed_file = static_cast<size_t>(first_failed - output_failed.begin());
  if (!played.check) {
    if (played.check.failure == SongFailure::kOutputFailed) {
      const size_t file = failed_file < paths.size() ? failed_file : 0;
      return fail(paths[file], output_errors[file]);
    }
    return fail(job.song, SongFailureText(played.check));
  }
  if (failed_file < paths.size()) return fail(paths[failed_file], output_errors[failed_file]);
  // A batch that has ended wants no more of its outputs.
  if (!ParentStillThere()) return result;
  // The stems first: a song's output in place says that its stems are there too.
  for (size_t file = paths.size(); file-- > 0;) {
    std::string error;
    if (!CommitDestination(destinations[file], error)) {
      return fail(paths[file], "cannot write output: " + error);
    }
  }
  result.rendered = true;
  if (format_limit) {
    fail(job.output, std::string("stopped at the most ") + format.label +
                         " can hold; the rest of the song needs another format");
  } else if (cut_at_length) {
    fail(job.song, "does not end; cut at its length, " + FormatDuration(played.length_ms) +
                       " (--max-seconds renders more)");
  }
  return result;
}

}  // namespace

int64_t PlanFrames(double seconds) {
  const double frames = std::floor(seconds * kSampleRate);
  return frames < static_cast<double>(kMaxPlanFrames) ? static_cast<int64_t>(frames)
                                                      : kMaxPlanFrames;
}

SongRender RenderSong(const RenderJob& job, const OutputFormat& format,
                      const RenderOptions& options, bool progress) {
  // Before the song is read: a FIFO named like a song would block that read for good.
  if (const SongCheck file = PreflightFile(job.song.c_str()); !file) {
    return {false, {{job.song, SongFailureText(file)}}};
  }
  const std::vector<std::string> paths = PathsOf(job);
  // Sized once: each temporary file's watch holds on to its destination's name.
  std::vector<OutputDestination> destinations(paths.size());
  SongRender result;
  for (size_t file = 0; file < paths.size() && result.messages.empty(); ++file) {
    std::string error;
    if (!ChooseDestination(paths[file], job.song, destinations[file], error)) {
      result.messages.push_back({paths[file], error});
    }
  }
  if (result.messages.empty()) {
    std::deque<TemporaryFile> temporaries;
    for (const OutputDestination& destination : destinations) temporaries.emplace_back(destination);
    result = RenderInto(destinations, job, format, options, progress);
    if (!result.rendered) {
      for (OutputDestination& destination : destinations) AbandonDestination(destination);
    }
    for (TemporaryFile& temporary : temporaries) temporary.Forget();
  }
  for (OutputDestination& destination : destinations) CloseDestination(destination);
  return result;
}

size_t FilesOf(const RenderJob& job) {
  return 1 + job.stems.size();
}

void PrintMessages(const std::vector<SongMessage>& messages) {
  if (messages.empty()) return;
  EndProgress();
  for (const SongMessage& message : messages) ReportError(message.file, message.reason);
}
