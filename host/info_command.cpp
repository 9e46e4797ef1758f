// The module reports title, real length and chips of the song it plays, so each song is
// started on an output that keeps no block and stopped again. The calls per frame are
// no part of the record: they come from the player interface directly.
#include "info_command.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "file_types.h"
#include "module_host.h"
#include "output_module_stubs.h"
#include "player_interface.h"
#include "text_format.h"

namespace {

int ProbeChannels;
bool ProbeFailed;  // never: the probe opens nothing

// The decode thread is held in CanWrite until the host has read what it needs, and is then
// given room: an output without room would send it to sleep for 20 ms, which the host's Stop
// would wait out. With room it renders one block, which the probe drops, and sees the stop.
constexpr auto kLongestProbe = std::chrono::seconds(1);
std::mutex ProbeMutex;
std::condition_variable ProbeSignal;
std::atomic<bool> ProbeDone;

void BeginProbe() {
  const std::lock_guard<std::mutex> lock(ProbeMutex);
  ProbeDone = false;
}

void EndProbe() {
  {
    const std::lock_guard<std::mutex> lock(ProbeMutex);
    ProbeDone = true;
  }
  ProbeSignal.notify_all();
}

int Open(int, int channels, int, int, int) {
  ProbeChannels = channels;
  return 0;
}
void Close() {}
int Write(char*, int) {
  return 0;
}
int CanWrite() {
  std::unique_lock<std::mutex> lock(ProbeMutex);
  return ProbeSignal.wait_for(lock, kLongestProbe, [] { return ProbeDone.load(); }) ? 1 << 20 : 0;
}
// Once the probe is over, a song that ends in that block ends without waiting for a drain.
int IsPlaying() {
  return ProbeDone ? 0 : 1;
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
    BeginProbe();
    if (!StartSong(song, &ProbeOutput, ProbeFailed, error)) {
      ReportError(song, error);
      status = 1;
      continue;
    }
    char title[kHostTitleBuffer] = {};
    int length_ms = 0;
    Module->GetFileInfo(nullptr, title, &length_ms);
    const int chips = ProbeChannels;
    EndProbe();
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
