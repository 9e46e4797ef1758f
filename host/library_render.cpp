// kelmar render on libkelmar: the song's blocks go to the file output as the decode thread would
// hand them over, without the record, its thread or the C library's rand(). The file output
// decides the cut at the length, as it does for the record.
#include "library_render.h"

#include <string_view>

#include "kelmar.h"
#include "progress.h"
#include "text_format.h"

namespace {

// The TMC name as the module's file information gives it, its first 29 bytes without the
// trailing spaces, so that a file's tags are the same whichever way rendered it; an MPT song's
// title is its path, which says nothing a tag should carry.
constexpr size_t kFileInfoTitleBytes = 29;

std::string TagTitle(const kelmar_info& info) {
  if (info.chips != 2) return "";
  std::string_view name(info.title);
  name = name.substr(0, kFileInfoTitleBytes);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return Latin1ToUtf8(name);
}

SongFailure FailureOf(const kelmar_error& error) {
  switch (error.status) {
    case KELMAR_ERROR_UNKNOWN_EXTENSION:
      return SongFailure::kUnknownExtension;
    case KELMAR_ERROR_UNREADABLE:
      return error.os_error == 0 ? SongFailure::kNotRegularFile : SongFailure::kUnreadable;
    default:
      return SongFailure::kNotASong;
  }
}

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The progress bar is drawn every this many blocks, some three seconds of sound.
constexpr int kBlocksPerProgress = 256;

}  // namespace

PlayedSong PlayOnLibrary(const std::string& song, FileOutputPlan plan,
                         const RenderOptions& options) {
  PlayedSong played;
  kelmar_error error;
  kelmar_song* library_song = kelmar_open_file(song.c_str(), &error);
  if (library_song == nullptr) {
    played.check.failure = FailureOf(error);
    played.check.os_error = error.os_error;
    return played;
  }
  kelmar_info info;
  kelmar_song_info(library_song, &info);
  played.length_ms = info.length_ms;
  // The file output cuts a song that does not end, as it does for the record.
  kelmar_set_limit(library_song, KELMAR_LIMIT_NONE);
  if (plan.start_ms > 0) kelmar_seek_ms(library_song, plan.start_ms);
  plan.title = TagTitle(info);
  plan.length_ms = info.length_ms;
  plan.wait_for_seek = false;
  PrepareFileOutput(plan);
  if (FileOutput.Open(kSampleRate, info.channels, kBitsPerSample, -1, -1) < 0) {
    kelmar_close(library_song);
    played.check.failure = SongFailure::kOutputFailed;
    return played;
  }
  const bool progress = options.progress && ProgressShown();
  int16_t block[kBlockFrames * kMaxOutputChannels];
  bool ended = false;
  for (int blocks = 0; !FileOutputLimitReached(); ++blocks) {
    const size_t frames = kelmar_render(library_song, block, kBlockFrames);
    if (frames == 0) {
      ended = true;
      break;
    }
    FileOutput.Write(reinterpret_cast<char*>(block),
                     static_cast<int>(frames) * kBytesPerSample * info.channels);
    if (progress && blocks % kBlocksPerProgress == 0) {
      DrawProgress(BaseName(song), static_cast<double>(FileOutputFrames()) /
                                       static_cast<double>(FileOutputExpectedFrames()));
    }
  }
  FinishFileOutput(ended);
  FileOutput.Close();
  kelmar_close(library_song);
  if (progress) EndProgress();
  return played;
}
