// The module reports title, real length and chips of the song it plays, so each song is
// started on an output that never takes a block and stopped again. The calls per frame are
// no part of the record: they come from the player interface directly.
#include "info_command.h"

#include <cstdio>

#include "file_types.h"
#include "module_host.h"
#include "output_module_stubs.h"
#include "player_interface.h"
#include "text_format.h"

namespace {

int ProbeChannels;
bool ProbeFailed;  // never: the probe opens nothing

int Open(int, int channels, int, int, int) {
  ProbeChannels = channels;
  return 0;
}
void Close() {}
int Write(char*, int) {
  return 0;
}
int CanWrite() {
  return 0;
}
int IsPlaying() {
  return 1;
}
int Pause(int) {
  return 0;
}
void SetVolume(int) {}
void SetPan(int) {}
void Flush(int) {}
int GetOutputTime() {
  return 0;
}

Out_Module ProbeOutput = {
    0x10,
    "kelmar song probe",
    0,
    nullptr,
    nullptr,
    OutputNoDialog,
    OutputNoDialog,
    OutputNoSetup,
    OutputNoSetup,
    Open,
    Close,
    Write,
    CanWrite,
    IsPlaying,
    Pause,
    SetVolume,
    SetPan,
    Flush,
    GetOutputTime,
    GetOutputTime,
};

int CallsPerFrame(const std::string& song) {
  if (!BindPlayer(CheckFileNameExt(song.c_str())) || player_LoadFile(song.c_str()) < 0) return 0;
  player_Reset();
  const int fpj = player_GetFPJ();
  player_Free();
  return fpj;
}

}  // namespace

int RunInfo(const std::vector<std::string>& songs, bool json) {
  std::string error;
  if (!LoadModule(error)) {
    std::fprintf(stderr, "kelmar: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  for (const std::string& song : songs) {
    if (!StartSong(song, &ProbeOutput, ProbeFailed, error)) {
      ReportError(song, error);
      status = 1;
      continue;
    }
    char title[kHostTitleBuffer] = {};
    int length_ms = 0;
    Module->GetFileInfo(nullptr, title, &length_ms);
    const int chips = ProbeChannels;
    Module->Stop();
    const char* format = chips == 2 ? "tmc" : "mpt";
    const int fpj = CallsPerFrame(song);
    if (json) {
      std::printf(
          "{\"path\": %s, \"format\": \"%s\", \"chips\": %d, \"fpj\": %d, \"title\": %s, "
          "\"length_ms\": %d}\n",
          JsonPathString(song).c_str(), format, chips, fpj, JsonString(title).c_str(), length_ms);
    } else {
      std::printf(
          "%s: %s, %d chip%s, %d player call%s per frame, length %s (%d ms), title \"%s\"\n",
          PathText(song).c_str(), chips == 2 ? "TMC" : "MPT", chips, chips == 1 ? "" : "s", fpj,
          fpj == 1 ? "" : "s", FormatDuration(length_ms).c_str(), length_ms,
          TerminalText(title).c_str());
    }
  }
  UnloadModule();
  return status;
}
