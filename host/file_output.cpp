#include "file_output.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "module_host.h"
#include "output_module_stubs.h"

bool FileOutputFailed;

namespace {

constexpr int kRoomForBlocks = 1 << 20;  // a file always has room

std::string FilePath;
int MajorFormat;
int64_t FrameLimit;
SNDFILE* Sound;
int Channels = 1;
int OutputTimeBaseMs;
std::atomic<bool> SeekDone;
std::atomic<bool> LimitReached;
std::atomic<int64_t> FramesWritten;
// Blocks are gathered and written in larger pieces: one write call per 576-frame block would
// cost about as much as rendering a quiet song.
int16_t Pending[32768];
size_t PendingSamples;

void WritePending() {
  const auto frames = static_cast<sf_count_t>(PendingSamples / static_cast<size_t>(Channels));
  if (frames > 0 && sf_writef_short(Sound, Pending, frames) != frames) FileOutputFailed = true;
  PendingSamples = 0;
}

int Open(int sample_rate, int channels, int, int, int) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = MajorFormat | SF_FORMAT_PCM_16;
  Sound = sf_open(FilePath.c_str(), SFM_WRITE, &info);
  if (Sound == nullptr) {
    FileOutputFailed = true;
    return -1;
  }
  Channels = channels;
  return 0;
}

void Close() {
  if (Sound == nullptr) return;
  WritePending();
  if (sf_close(Sound) != 0) FileOutputFailed = true;
  Sound = nullptr;
}

// Runs on the decode thread.
int Write(char* buffer, int length) {
  if (Sound == nullptr || LimitReached) return 0;
  int64_t frames = length / (2 * Channels);
  if (FrameLimit >= 0) frames = std::min(frames, FrameLimit - FramesWritten);
  const size_t samples = static_cast<size_t>(frames * Channels);
  if (PendingSamples + samples > std::size(Pending)) WritePending();
  std::memcpy(Pending + PendingSamples, buffer, samples * sizeof(int16_t));
  PendingSamples += samples;
  FramesWritten += frames;
  if (FileOutputFailed || (FrameLimit >= 0 && FramesWritten >= FrameLimit)) {
    LimitReached = true;
    WakeHost();
  }
  return 0;
}

int CanWrite() {
  return SeekDone && !LimitReached ? kRoomForBlocks : 0;
}

// Everything written has been stored, so nothing is still playing.
int IsPlaying() {
  return 0;
}
int Pause(int) {
  return 0;
}
void SetVolume(int) {}
void SetPan(int) {}

// The host seeks only before the first block, so there is nothing to drop.
void Flush(int position_ms) {
  OutputTimeBaseMs = position_ms;
  SeekDone = true;
}

int GetOutputTime() {
  return OutputTimeBaseMs + static_cast<int>(FramesWritten * 1000 / 44100);
}

}  // namespace

Out_Module FileOutput = {
    0x10,
    "kelmar file writer",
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

void PrepareFileOutput(const std::string& path, int major_format, int64_t frame_limit,
                       bool wait_for_seek) {
  FilePath = path;
  MajorFormat = major_format;
  FrameLimit = frame_limit;
  FileOutputFailed = false;
  Sound = nullptr;
  PendingSamples = 0;
  OutputTimeBaseMs = 0;
  FramesWritten = 0;
  SeekDone = !wait_for_seek;
  LimitReached = frame_limit == 0;
}

bool FileOutputLimitReached() {
  return LimitReached;
}

int64_t FileOutputFrames() {
  return FramesWritten;
}
