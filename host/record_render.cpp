#include "record_render.h"

#include <strings.h>

#include "module_host.h"
#include "progress.h"
#include "record_file_output.h"
#include "text_format.h"

namespace {

// The TMC song name, as the module reads it from a file that is not playing; an MPT song's
// title is its path, which says nothing a tag should carry.
std::string SongTitle(const std::string& song) {
  char title[kHostTitleBuffer] = {};
  Module->GetFileInfo(song.c_str(), title, nullptr);
  if (song.size() < 4 || strcasecmp(song.c_str() + song.size() - 4, ".mpt") == 0) return "";
  return TagTitle(title);
}

}  // namespace

PlayedSong PlayThroughRecord(const std::string& song, FileOutput& output, int start_ms,
                             bool progress) {
  output.SetTitle(SongTitle(song));
  const bool seek = start_ms >= 0;
  AttachRecordFileOutput(&output, seek);
  PlayedSong played;
  played.check = StartSong(song, &RecordFileOutput);
  if (!played.check) return played;
  if (seek) Module->SetOutputTime(start_ms);
  while (!SongEnded() && !output.LimitReached()) {
    WaitForHostEvent(100);
    if (progress) {
      DrawProgress(BaseName(song), static_cast<double>(output.Frames()) /
                                       static_cast<double>(output.ExpectedFrames()));
    }
  }
  // The limit is set on the decode thread before any end message could follow it.
  output.Finish(!output.LimitReached());
  played.length_ms = Module->GetLength();
  Module->Stop();
  if (progress) EndProgress();
  return played;
}
