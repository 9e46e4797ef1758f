#include "file_output.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "module_host.h"
#include "output_module.h"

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

// Blocks are gathered into larger chunks, and a writer thread of the output's own stores the
// full chunks while the decode thread renders on: one write call per 576-frame block would
// cost about as much as rendering a quiet song, and writing in the decode thread would hold
// up rendering for the time the system takes to store the data.
constexpr size_t kChunkSamples = 32768;
constexpr int kChunks = 4;
int16_t Chunks[kChunks][kChunkSamples];
size_t ChunkSamples[kChunks];
int FirstQueued;  // the chunk the writer stores next
int Queued;       // full chunks waiting for the writer
int Filling;      // the chunk the decode thread fills, never one of those queued
bool Closing;
std::mutex ChunkMutex;
std::condition_variable ChunkQueued;
std::condition_variable ChunkStored;
std::thread Writer;
std::atomic<bool> WriteFailed;

void WriterThread() {
  std::unique_lock<std::mutex> lock(ChunkMutex);
  for (;;) {
    ChunkQueued.wait(lock, [] { return Queued > 0 || Closing; });
    if (Queued == 0) return;
    const int chunk = FirstQueued;
    lock.unlock();
    const auto frames =
        static_cast<sf_count_t>(ChunkSamples[chunk] / static_cast<size_t>(Channels));
    if (sf_writef_short(Sound, Chunks[chunk], frames) != frames) WriteFailed = true;
    lock.lock();
    FirstQueued = (FirstQueued + 1) % kChunks;
    --Queued;
    ChunkStored.notify_one();
  }
}

// Hands the chunk being filled to the writer and waits, if every chunk is full, until one
// is free again.
void QueueFilledChunk() {
  if (ChunkSamples[Filling] == 0) return;
  std::unique_lock<std::mutex> lock(ChunkMutex);
  ++Queued;
  ChunkQueued.notify_one();
  ChunkStored.wait(lock, [] { return Queued < kChunks; });
  Filling = (FirstQueued + Queued) % kChunks;
  ChunkSamples[Filling] = 0;
}

void Close();

int Open(int sample_rate, int channels, int, int, int) {
  Close();  // a recording still open ends first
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
  FirstQueued = 0;
  Queued = 0;
  Filling = 0;
  Closing = false;
  ChunkSamples[0] = 0;
  WriteFailed = false;
  Writer = std::thread(WriterThread);
  return 0;
}

// Runs after the decode thread has ended.
void Close() {
  if (Sound == nullptr) return;
  QueueFilledChunk();
  {
    const std::lock_guard<std::mutex> lock(ChunkMutex);
    Closing = true;
  }
  ChunkQueued.notify_one();
  Writer.join();
  if (WriteFailed || sf_close(Sound) != 0) FileOutputFailed = true;
  Sound = nullptr;
}

// Runs on the decode thread.
int Write(char* buffer, int length) {
  if (Sound == nullptr || LimitReached) return 0;
  int64_t frames = length / (2 * Channels);
  if (FrameLimit >= 0) frames = std::min(frames, FrameLimit - FramesWritten);
  const size_t samples = static_cast<size_t>(frames * Channels);
  if (ChunkSamples[Filling] + samples > kChunkSamples) QueueFilledChunk();
  std::memcpy(Chunks[Filling] + ChunkSamples[Filling], buffer, samples * sizeof(int16_t));
  ChunkSamples[Filling] += samples;
  FramesWritten += frames;
  if (WriteFailed || (FrameLimit >= 0 && FramesWritten >= FrameLimit)) {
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

// clang-format off
constexpr OutputOperations kFileOperations = {
    .description = "kelmar file writer",
    .open = Open, .close = Close,
    .write = Write, .can_write = CanWrite, .is_playing = IsPlaying,
    .pause = Pause, .set_volume = SetVolume, .set_pan = SetPan, .flush = Flush,
    .get_output_time = GetOutputTime};
// clang-format on

}  // namespace

Out_Module FileOutput = BuildOutputModule<kFileOperations>();

void PrepareFileOutput(const std::string& path, int major_format, int64_t frame_limit,
                       bool wait_for_seek) {
  FilePath = path;
  MajorFormat = major_format;
  FrameLimit = frame_limit;
  FileOutputFailed = false;
  Sound = nullptr;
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
