#include "record_render.h"

#include "kelmar.h"
#include "module_host.h"
#include "progress.h"
#include "record_file_output.h"
#include "text_format.h"

namespace {

// The song name, as the module reads it from a file that is not playing, of a format whose
// files hold one; any other song's title is its path, which says nothing a tag should carry.
std::string SongTitle(const std::string& song) {
  const kelmar_format* format = kelmar_file_name_format(song.c_str());
  if (format == nullptr || format->stores_title == 0) return "";
  char title[kHostTitleBuffer] = {};
  Module->GetFileInfo(song.c_str(), title, nullptr);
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
