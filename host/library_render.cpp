// The song's blocks go to the file output as the decode thread would hand them over, without
// the record, its thread or the C library's rand(). The file output decides the cut at the
// length, as it does for the record.
#include "library_render.h"

#include <string_view>

#include "library_song.h"
#include "progress.h"
#include "text_format.h"

namespace {

// The TMC name as the module's file information gives it, its first 29 bytes without the
// trailing spaces, so that a file's tags are the same whichever way rendered it; an MPT song's
// title is its path, which says nothing a tag should carry.
constexpr size_t kFileInfoTitleBytes = 29;

std::string TitleOf(const kelmar_info& info) {
  if (info.chips != 2) return "";
  return TagTitle(std::string_view(info.title).substr(0, kFileInfoTitleBytes));
}

// The progress bar is drawn every this many blocks, some three seconds of sound.
constexpr int kBlocksPerProgress = 256;

}  // namespace

PlayedSong PlayOnLibrary(const std::string& song, FileOutput& output, int start_ms, bool progress) {
  PlayedSong played;
  const OpenedSong opened = OpenLibrarySong(song, SongUse::kRendering);
  played.check = opened.check;
  if (!opened.song) return played;
  kelmar_song* library_song = opened.song.get();
  kelmar_info info;
  kelmar_song_info(library_song, &info);
  played.length_ms = info.length_ms;
  // The file output cuts a song that does not end, as it does for the record.
  kelmar_set_limit(library_song, KELMAR_LIMIT_NONE);
  if (start_ms > 0) kelmar_seek_ms(library_song, start_ms);
  output.SetTitle(TitleOf(info));
  if (!output.Open(kSampleRate, info.channels, info.length_ms)) {
    played.check.failure = SongFailure::kOutputFailed;
    return played;
  }
  int16_t block[kBlockFrames * kMaxOutputChannels];
  bool ended = false;
  for (int blocks = 0; !output.LimitReached(); ++blocks) {
    const size_t frames = kelmar_render(library_song, block, kBlockFrames);
    if (frames == 0) {
      ended = true;
      break;
    }
    output.Write(block, static_cast<int>(frames) * kBytesPerSample * info.channels);
    if (progress && blocks % kBlocksPerProgress == 0) {
      DrawProgress(BaseName(song), static_cast<double>(output.Frames()) /
                                       static_cast<double>(output.ExpectedFrames()));
    }
  }
  output.Finish(ended);
  output.Close();
  if (progress) EndProgress();
  return played;
}
