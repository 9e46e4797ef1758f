#include "song_render.h"

#include <climits>
#include <cmath>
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
PlayedSong Play(const std::string& song, FileOutput& output, const RenderOptions& options,
                bool progress) {
  if (options.record) {
    const int seek_ms = options.start_seconds >= 0
                            ? static_cast<int>(std::lround(options.start_seconds * 1000))
                            : -1;
    return PlayThroughRecord(song, output, seek_ms, progress);
  }
  return PlayOnLibrary(song, output, StartMs(options), progress);
}

// Everything of the render from the song's start on, once its destination is chosen. A
// failure leaves nothing under a temporary name.
SongRender RenderInto(OutputDestination& destination, const RenderJob& job,
                      const OutputFormat& format, const RenderOptions& options, bool progress) {
  SongRender result;
  auto fail = [&](const std::string& file, const std::string& reason) {
    result.messages.push_back({file, reason});
    return result;
  };
  FileOutputPlan plan;
  plan.destination = &destination;
  plan.format = &format;
  plan.quality = options.quality;
  plan.frame_limit = options.max_seconds >= 0 ? PlanFrames(options.max_seconds) : -1;
  plan.start_ms = StartMs(options);
  plan.fade_frames = PlanFrames(options.fade_seconds);
  plan.fade_always = options.fade_always;
  PlayedSong played;
  bool output_failed = false;
  std::string output_error;
  bool format_limit = false;
  bool cut_at_length = false;
  {
    FileOutput output(plan);
    try {
      played = Play(job.song, output, options, progress);
    } catch (const std::bad_alloc&) {
      return fail(job.song, "out of memory");
    } catch (const std::system_error& error) {
      return fail(job.song, error.what());
    }
    output_failed = output.Failed();
    output_error = CannotWriteOutput(output);
    format_limit = output.StoppedAtFormatLimit();
    cut_at_length = output.CutAtLength();
  }
  if (!played.check) {
    if (played.check.failure == SongFailure::kOutputFailed) return fail(job.output, output_error);
    return fail(job.song, SongFailureText(played.check));
  }
  if (output_failed) return fail(job.output, output_error);
  // A batch that has ended wants no more of its outputs.
  if (!ParentStillThere()) return result;
  std::string error;
  if (!CommitDestination(destination, error)) {
    return fail(job.output, "cannot write output: " + error);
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
  OutputDestination destination;
  std::string error;
  if (!ChooseDestination(job.output, job.song, destination, error)) {
    return {false, {{job.output, error}}};
  }
  TemporaryFile temporary(destination);
  SongRender result = RenderInto(destination, job, format, options, progress);
  if (!result.rendered) AbandonDestination(destination);
  temporary.Forget();
  CloseDestination(destination);
  return result;
}

void PrintMessages(const std::vector<SongMessage>& messages) {
  if (messages.empty()) return;
  EndProgress();
  for (const SongMessage& message : messages) ReportError(message.file, message.reason);
}
