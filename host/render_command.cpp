// One song renders on the calling thread; several render at once, on threads of their own over
// library songs (batch_render.h), or, through the record, in processes of their own
// (record_batch.h).
#include "render_command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "audio_format.h"
#include "audio_libraries.h"
#include "batch_render.h"
#include "module_host.h"
#include "progress.h"
#include "record_batch.h"
#include "render_voices.h"
#include "song_render.h"
#include "temporary_files.h"
#include "text_format.h"
#include "worker_lifetime.h"

namespace {

void Fail(const std::string& file, const std::string& reason) {
  PrintMessages({{file, reason}});
}

// A given --format wins over the extension, so -o a.ogg with --format flac writes FLAC. Null when
// the name is unknown, which RunRender must check before use.
const OutputFormat* FormatOf(const std::string& format, const std::string& output) {
  return format.empty() ? FormatByPath(output) : FormatByName(format);
}

// Says, before any song is rendered, when this system's libsndfile cannot write the format.
bool FormatWritable(const OutputFormat& format, const std::string& output) {
  std::string error;
  if (!LoadSndfile(error)) {
    Fail(output, error);
    return false;
  }
  // Both channel counts are tried because no song has been asked yet whether it is mono or stereo.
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
  // The resampling library is loaded only for a format with a rate of its own; at 0 the song's
  // rate is kept and its absence does no harm.
  if (format.sample_rate != 0 && !LoadSamplerate(error)) {
    Fail(output, std::string(format.label) + " needs resampling to " +
                     std::to_string(format.sample_rate) + " Hz: " + error);
    return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  // Standard output never counts as there already, so --skip-existing cannot skip a render to it.
  return path != "-" && access(path.c_str(), F_OK) == 0;
}

// Whether every file the job writes is there already.
bool AllExist(const RenderJob& job) {
  if (!Exists(job.output)) return false;
  // One missing stem is enough to render the whole job again.
  for (const std::string& stem : job.stems) {
    if (!Exists(stem)) return false;
  }
  return true;
}

// The one song of the render, on this thread.
bool RenderAlone(const RenderJob& job, const OutputFormat& format, const RenderOptions& options) {
  WatchTemporaryFiles(FilesOf(job), false);
  const SongRender render = RenderSong(job, format, options, options.progress && ProgressShown());
  EndTemporaryFileWatch();
  PrintMessages(render.messages);
  return render.rendered;
}

}  // namespace

// Returns 2 when the request itself is refused, 1 when something fails in carrying it out, and 0
// otherwise. Every song is planned before the folder is made or the first one renders, so a name
// clash at the last song stops the run before any rendering.
int RunRender(const RenderOptions& given) {
  if (given.worker_of > 0 && !TieToParent(given.worker_of)) return 1;
  if (given.songs.empty()) {
    std::fprintf(stderr, "kelmar: render: no song given\n");
    return 2;
  }
  // The two sides are equal when both are given or both are missing, so exactly one gets past
  // here.
  if (given.output.empty() == given.directory.empty()) {
    std::fprintf(stderr, "kelmar: render: give either -o OUT (one song) or -d DIR\n");
    return 2;
  }
  if (!given.output.empty() && given.songs.size() != 1) {
    std::fprintf(stderr, "kelmar: render: -o takes one song; use -d DIR for several\n");
    return 2;
  }
  // The record mixes the chips itself and tells nothing of a voice.
  if (given.record && VoicesAsked(given)) {
    std::fprintf(stderr,
                 "kelmar: render: --record plays through the module record, which has no "
                 "voices; --mute, --solo and --stems render without it\n");
    return 2;
  }
  if (given.stems && given.output == "-") {
    std::fprintf(stderr,
                 "kelmar: render: --stems writes a file per voice beside the output, and "
                 "standard output takes one; give -o FILE or -d DIR\n");
    return 2;
  }
  RenderOptions options = given;
  // Settled before the batch starts, because RenderInChildren would take a count of 0 as one job
  // at a time.
  if (options.jobs <= 0) options.jobs = CoreCount();
  std::vector<RenderJob> jobs;
  std::set<std::string> outputs;
  // One format serves all jobs: -o takes a single song, and with -d each name ends in the same
  // extension. That is why checking jobs[0] alone is enough below.
  const OutputFormat* format = nullptr;
  RenderTally tally;
  for (const std::string& song : options.songs) {
    std::string output = options.output;
    if (output.empty()) {
      output = options.directory + "/" + BaseName(song) + "." +
               (options.format.empty() ? std::string("wav") : options.format);
    }
    // Paths are compared as spelled. With -d, songs from different folders that share a BaseName
    // get the same output, and the later would replace the earlier.
    if (!outputs.insert(output).second) {
      Fail(output, "written by two songs; give each song a different file name");
      return 2;
    }
    format = FormatOf(options.format, output);
    if (format == nullptr) {
      Fail(output, "unknown output format (name the file ." + FormatNames() + " or give --format)");
      return 2;
    }
    RenderJob job;
    job.song = song;
    job.output = output;
    if (VoicesAsked(options)) {
      SongMessage refusal;
      if (!PlanVoices(options, *format, job, refusal)) {
        PrintMessages({refusal});
        return 2;
      }
      // Stems go into the same set as the outputs, so a stem that clashes with another song's
      // output or stem is caught too.
      for (const std::string& stem : job.stems) {
        if (!outputs.insert(stem).second) {
          Fail(stem, "written by two songs; give each song a different file name");
          return 2;
        }
      }
    }
    // Comes after the stems are planned, since AllExist looks at them as well, and after the clash
    // checks, which therefore hold for skipped songs too.
    if (options.skip_existing && AllExist(job)) {
      ++tally.skipped;
      continue;
    }
    jobs.push_back(std::move(job));
  }
  if (!options.directory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.directory, error);
    if (error) {
      Fail(options.directory, "cannot create the folder (" + error.message() + ")");
      return 1;
    }
  }
  // With everything skipped there is nothing to write, so the audio libraries are not needed.
  if (!jobs.empty() && !FormatWritable(*format, jobs[0].output)) return 1;

  // The count is of jobs left after skipping. A worker is given one song with -o, so it takes the
  // single-job branch and starts no workers of its own.
  if (jobs.size() > 1 && options.record) {
    RenderInChildren(jobs, options, tally);
  } else if (jobs.size() > 1) {
    RenderInThreads(jobs, *format, options, tally);
  } else if (jobs.size() == 1) {
    std::string error;
    // Only a single recorded song loads the module in this process; in a batch each worker does so
    // for itself.
    if (options.record && !LoadModule(error)) {
      std::fprintf(stderr, "kelmar: %s\n", error.c_str());
      return 1;
    }
    // The conditional picks which counter the increment applies to.
    ++(RenderAlone(jobs[0], *format, options) ? tally.rendered : tally.failed);
    if (options.record) UnloadModule();
  }
  // Workers run with -o, so the summary comes once, from the process that was given -d.
  if (!options.directory.empty()) {
    std::fprintf(stderr, "kelmar: %zu rendered, %zu failed", tally.rendered, tally.failed);
    if (tally.skipped > 0) std::fprintf(stderr, ", %zu skipped (already there)", tally.skipped);
    std::fprintf(stderr, "\n");
  }
  return tally.failed > 0 ? 1 : 0;
}
