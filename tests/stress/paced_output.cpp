/*
 * Simulates a sound card's bounded buffer without a thread of its own: Write adds bytes, and
 * Advance later removes as many as the clock says have been played. Calls that need the current
 * level or play position run Advance first, under the one Mutex that guards the shared state.
 * Misuse is counted, not refused, so a test runs on and asks for the breaches afterwards.
 */
#include "paced_output.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "audio_format.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFramesPerMs = kSampleRate / 1000.0;

std::mutex Mutex;
double Speed = 1;
int BufferBlocks = 1;
bool IsOpen = false;
bool Paused = false;
int FrameBytes = 2;
int Capacity = 0;        // bytes
double Buffered = 0;     // bytes not played yet
double PlayedBytes = 0;  // since the last Flush or Open
int FlushMs = 0;
Clock::time_point Last;
Clock::time_point LastCanWrite;
bool CanWriteSinceOpen = false;
double LongestPass = 0;  // ms between two CanWrite calls: the decode thread asks once a pass
int Breaches = 0;
std::string FirstBreach;

void Breach(const char* what) {
  if (Breaches++ == 0) FirstBreach = what;
}

// Plays what the time since the last call allows; the caller holds Mutex.
void Advance() {
  const Clock::time_point now = Clock::now();
  if (IsOpen && !Paused) {
    const double ms = std::chrono::duration<double, std::milli>(now - Last).count() * Speed;
    // At 44100 Hz, 10 ms at Speed 8 with 4-byte frames allow 80 * 44.1 * 4 = 14112 bytes. The min
    // stops at what was written, so an empty buffer does not move the position.
    const double played = std::min(Buffered, ms * kFramesPerMs * FrameBytes);
    Buffered -= played;
    PlayedBytes += played;
  }
  // Moves on while paused or closed too, so that time is not played in one go after a resume.
  Last = now;
}

int Open(int rate, int channels, int bits, int, int) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (IsOpen) Breach("Open while open");
  if (rate != kSampleRate || bits != kBitsPerSample || channels < 1 ||
      channels > kMaxOutputChannels) {
    Breach("Open with a bad format");
  }
  IsOpen = true;
  Paused = false;
  FrameBytes = kBytesPerSample * channels;
  Capacity = BufferBlocks * kBlockFrames * FrameBytes;
  Buffered = 0;
  PlayedBytes = 0;
  FlushMs = 0;
  Last = Clock::now();
  // The gap across a reopen is not a decode pass; LongestPass itself is kept until the reset.
  CanWriteSinceOpen = false;
  return 50;
}

void Close() {
  std::lock_guard<std::mutex> lock(Mutex);
  IsOpen = false;
}

int Write(char*, int length) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (!IsOpen) Breach("Write while closed");
  Advance();
  if (length % FrameBytes != 0 || length > kBlockFrames * FrameBytes) Breach("Write of a bad size");
  // Buffered can hold a fraction of a byte, so half a byte is allowed for rounding.
  if (length > Capacity - Buffered + 0.5) Breach("Write larger than the room");
  Buffered += length;
  return 0;
}

int CanWrite() {
  std::lock_guard<std::mutex> lock(Mutex);
  if (!IsOpen) Breach("CanWrite while closed");
  Advance();
  if (CanWriteSinceOpen) {
    LongestPass = std::max(LongestPass,
                           std::chrono::duration<double, std::milli>(Last - LastCanWrite).count());
  }
  LastCanWrite = Last;
  CanWriteSinceOpen = true;
  return static_cast<int>(Capacity - Buffered);
}

int IsPlaying() {
  std::lock_guard<std::mutex> lock(Mutex);
  if (!IsOpen) Breach("IsPlaying while closed");
  Advance();
  return Buffered > 0 ? 1 : 0;
}

int Pause(int pause) {
  std::lock_guard<std::mutex> lock(Mutex);
  // Settles the time so far under the old state; otherwise the sound played just before a pause
  // would not be counted.
  Advance();
  const int was = Paused ? 1 : 0;
  Paused = pause != 0;
  return was;
}

void Flush(int position_ms) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (!IsOpen) Breach("Flush while closed");
  // Brings Last up to now, or bytes written after the flush would be charged for time before it.
  Advance();
  Buffered = 0;
  PlayedBytes = 0;
  FlushMs = position_ms;
}

int GetOutputTime() {
  std::lock_guard<std::mutex> lock(Mutex);
  Advance();
  return FlushMs + static_cast<int>(PlayedBytes / FrameBytes / kFramesPerMs);
}

int GetWrittenTime() {
  std::lock_guard<std::mutex> lock(Mutex);
  // Needs no Advance, which only moves bytes from Buffered to PlayedBytes and leaves their sum
  // unchanged.
  return FlushMs + static_cast<int>((PlayedBytes + Buffered) / FrameBytes / kFramesPerMs);
}

// clang-format off
constexpr OutputOperations kPacedOperations = {
    .description = "paced output",
    .open = Open, .close = Close,
    .write = Write, .can_write = CanWrite, .is_playing = IsPlaying,
    .pause = Pause, .flush = Flush,
    .get_output_time = GetOutputTime, .get_written_time = GetWrittenTime};
// clang-format on

}  // namespace

Out_Module PacedOutput = BuildOutputModule<kPacedOperations>();

void ResetPacedOutput(double speed, int buffer_blocks) {
  std::lock_guard<std::mutex> lock(Mutex);
  Speed = speed;
  BufferBlocks = buffer_blocks;
  // Open clears the buffer and the positions, so they are left alone here.
  IsOpen = false;
  LongestPass = 0;
  Breaches = 0;
  FirstBreach.clear();
}

int PacedOutputBreaches() {
  std::lock_guard<std::mutex> lock(Mutex);
  return Breaches;
}

std::string FirstPacedOutputBreach() {
  std::lock_guard<std::mutex> lock(Mutex);
  return FirstBreach;
}

double LongestDecodePassMs() {
  std::lock_guard<std::mutex> lock(Mutex);
  return LongestPass;
}
