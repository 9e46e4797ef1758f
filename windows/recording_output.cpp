/*
 * Stands in for a sound device: written bytes are kept in Pcm, while a simulated play position
 * follows the performance counter at many times real speed. Written and Played are byte counts
 * from the same start, and their difference is what the buffer still holds. Advance brings Played
 * up to date before an operation relies on it. ResetRecordingOutput has to run before any other
 * call, since it creates the lock that they all take.
 */
#include "recording_output.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "audio_format.h"

namespace {

// One second of sound plays in about 16 ms, so tests needn't wait in real time.
constexpr int64_t kSpeedUp = 64;

// The input module calls in from its decode thread, the test from the host's thread.
CRITICAL_SECTION Lock;
bool LockReady = false;

OutputLog Log{};
bool HoldUntilFlush = false;
bool Flushed = false;
std::vector<char> Pcm;
// Has a value before Open so that MsOf doesn't divide by zero.
int64_t BytesPerSecond = kSampleRate * kMaxOutputChannels * kBytesPerSample;
int64_t Written = 0;  // since Open or the last Flush
int64_t Played = 0;
int PositionMsAtFlush = 0;
int64_t LastTick = 0;
int64_t PlayRemainder = 0;  // fractions of a byte of played sound, times the tick frequency
bool LastIsPlayingWasZero = false;

struct Locked {
  Locked() { EnterCriticalSection(&Lock); }
  ~Locked() { LeaveCriticalSection(&Lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

int64_t TicksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// Moves the played position on by the time since the last call, unless paused.
void Advance() {
  const int64_t now = Ticks();
  if (!Log.paused) {
    // Multiplies before dividing and carries the remainder, so short intervals aren't rounded
    // away. With 10,000,000 ticks and 176400 bytes per second, 1000 ticks give 1128 bytes and
    // leave 9,600,000 for the next call.
    const int64_t scaled = (now - LastTick) * BytesPerSecond * kSpeedUp + PlayRemainder;
    // The channel count is 0 before Open; max keeps the frame size, a divisor below, from being 0.
    const int64_t frame_bytes = kBytesPerSample * std::max(Log.open_channels, 1);
    int64_t bytes = scaled / TicksPerSecond();
    PlayRemainder = scaled % TicksPerSecond();
    bytes -= bytes % frame_bytes;
    // Playback can't pass what was written, so an empty buffer holds the position still.
    Played = std::min(Written, Played + bytes);
  }
  // Moves on during a pause as well, so paused time isn't played in one leap on resuming.
  LastTick = now;
}

int Room() {
  return kRecordingCapacity - static_cast<int>(Written - Played);
}

int MsOf(int64_t bytes) {
  return static_cast<int>(bytes * 1000 / BytesPerSecond);
}

int Open(int sample_rate, int channels, int bits_per_sample, int buffer_ms, int prebuffer_ms) {
  Locked locked;
  ++Log.open_calls;
  Log.open_rate = sample_rate;
  Log.open_channels = channels;
  Log.open_bits = bits_per_sample;
  Log.open_buffer_ms = buffer_ms;
  Log.open_prebuffer_ms = prebuffer_ms;
  // The parameters are already logged here, so a refused attempt shows in the log too.
  if (sample_rate <= 0 || channels < 1 || channels > kMaxOutputChannels ||
      bits_per_sample != kBitsPerSample) {
    return -1;
  }
  BytesPerSecond = int64_t{sample_rate} * channels * kBytesPerSample;
  Written = Played = 0;
  LastTick = Ticks();
  return kRecordingLatencyMs;
}

void Close() {
  Locked locked;
  ++Log.close_calls;
}

int Write(char* buffer, int length) {
  Locked locked;
  Advance();
  // An oversized write is only counted; its bytes are still recorded, and Room() is then negative
  // until playback catches up.
  if (length > Room()) ++Log.writes_beyond_room;
  if (Log.write_sizes.empty()) Log.write_buffer = buffer;
  if (buffer != Log.write_buffer) Log.writes_from_one_buffer = false;
  Log.write_sizes.push_back(length);
  if (length > 0) {
    Pcm.insert(Pcm.end(), buffer, buffer + length);
    Written += length;
    Log.total_written += static_cast<size_t>(length);
    if (Log.flush_positions.empty()) Log.written_before_flush += static_cast<size_t>(length);
  }
  // New data makes an earlier "not playing" answer out of date, so the caller must ask again
  // before the output counts as drained and reported.
  LastIsPlayingWasZero = false;
  return 0;
}

int CanWrite() {
  Locked locked;
  Advance();
  // Reports a full buffer until the first Flush, so a test can hold a caller that respects this
  // answer at the start of the song.
  if (HoldUntilFlush && !Flushed) return 0;
  return Room();
}

int IsPlaying() {
  Locked locked;
  Advance();
  LastIsPlayingWasZero = Written == Played;
  return LastIsPlayingWasZero ? 0 : 1;
}

int Pause(int pause) {
  Locked locked;
  // Must precede the change of Log.paused, so that the time up to now is counted under the old
  // state.
  Advance();
  ++Log.pause_calls;
  const int was_paused = Log.paused ? 1 : 0;
  Log.paused = pause != 0;
  return was_paused;
}

void SetVolume(int volume) {
  Locked locked;
  ++Log.volume_calls;
  Log.last_volume = volume;
}

void Flush(int position_ms) {
  Locked locked;
  Log.flush_positions.push_back(position_ms);
  Flushed = true;
  Pcm.clear();
  Written = Played = 0;
  PositionMsAtFlush = position_ms;
  LastTick = Ticks();
}

int GetOutputTime() {
  Locked locked;
  Advance();
  // After a flush to 5000 ms, 88200 bytes played at 176400 per second give 5500.
  return PositionMsAtFlush + MsOf(Played);
}

int GetWrittenTime() {
  Locked locked;
  return PositionMsAtFlush + MsOf(Written);
}

// clang-format off
constexpr OutputOperations kRecordingOperations = {
    .description = "Recording output of the Windows test host",
    .open = Open, .close = Close,
    .write = Write, .can_write = CanWrite, .is_playing = IsPlaying,
    .pause = Pause, .set_volume = SetVolume, .flush = Flush,
    .get_output_time = GetOutputTime, .get_written_time = GetWrittenTime};
// clang-format on

}  // namespace

Out_Module RecordingOutput = BuildOutputModule<kRecordingOperations>();

void ResetRecordingOutput(bool hold_until_flush) {
  // The critical section is initialised once and then reused by later resets.
  if (!LockReady) {
    InitializeCriticalSection(&Lock);
    LockReady = true;
  }
  Locked locked;
  Log = OutputLog{};
  Log.writes_from_one_buffer = true;
  HoldUntilFlush = hold_until_flush;
  Flushed = false;
  Pcm.clear();
  Written = Played = 0;
  PositionMsAtFlush = 0;
  PlayRemainder = 0;
  LastTick = Ticks();
  LastIsPlayingWasZero = false;
}

OutputLog SnapshotOutput() {
  Locked locked;
  OutputLog log = Log;
  // True only if IsPlaying has told the caller 0 and nothing was written since.
  log.drained_and_reported = LastIsPlayingWasZero && Written == Played;
  return log;
}

std::vector<char> RecordedPcm() {
  Locked locked;
  return Pcm;
}
