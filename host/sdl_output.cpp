/*
 * Queues decoded blocks on an SDL audio device and derives the playing time from the queue. Open
 * sets the byte rate and the queue's capacity, by which CanWrite tells how much more sound may be
 * handed to Write. The time is the position given at the last flush plus the bytes queued since,
 * less those still waiting. Volume, pan and these counters are atomic because Write uses them on
 * the decode thread while other threads may set or read them.
 */
#include "sdl_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "audio_format.h"

namespace {

constexpr int kQueueMs = 250;  // how much sound the queue holds ahead
constexpr int kFullVolume = 255;
constexpr int kPanRange = 128;

SDL_AudioDeviceID Device;
int Channels = 1;
int BytesPerSecond = kSampleRate * kBytesPerSample;
int QueueCapacity;
std::atomic<int> Volume{kFullVolume};
std::atomic<int> Pan{0};
std::atomic<int64_t> BytesSinceFlush;
std::atomic<int> FlushPositionMs;
int16_t Scaled[kMaxBlockBytes / kBytesPerSample];  // one block, after volume and pan

int Open(int sample_rate, int channels, int bits_per_sample, int, int) {
  SDL_AudioSpec wanted{};
  wanted.freq = sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(channels);
  wanted.samples = 1024;
  Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (Device == 0) return -1;
  Channels = channels;
  BytesPerSecond = sample_rate * channels * bits_per_sample / 8;
  // Mono 16-bit sound at 44100 Hz is 88200 bytes a second, which gives a queue of 22050 bytes.
  QueueCapacity = BytesPerSecond * kQueueMs / 1000;
  BytesSinceFlush = 0;
  FlushPositionMs = 0;
  // SDL opens a device paused; 0 sets it going.
  SDL_PauseAudioDevice(Device, 0);
  return kQueueMs;
}

void Close() {
  if (Device != 0) SDL_CloseAudioDevice(Device);
  Device = 0;
}

// Runs on the decode thread; a block is at most kMaxBlockBytes (2304) bytes.
int Write(char* buffer, int length) {
  const auto* samples = reinterpret_cast<const int16_t*>(buffer);
  const int count = std::min<int>(length / kBytesPerSample, static_cast<int>(std::size(Scaled)));
  const int volume = Volume;
  const int pan = Pan;
  // Pan attenuates the opposite side of a stereo song; a mono song has no sides.
  const int left = Channels == 2 && pan > 0 ? kPanRange - pan : kPanRange;
  const int right = Channels == 2 && pan < 0 ? kPanRange + pan : kPanRange;
  for (int i = 0; i < count; ++i) {
    const int side = Channels == 2 && (i & 1) ? right : left;
    // Volume applies first, then the side: 10000 at volume 128 gives 5019, and a side of 64 halves
    // that to 2509.
    Scaled[i] = static_cast<int16_t>(samples[i] * volume / kFullVolume * side / kPanRange);
  }
  SDL_QueueAudio(Device, Scaled, static_cast<Uint32>(count * kBytesPerSample));
  BytesSinceFlush += count * kBytesPerSample;
  return 0;
}

int CanWrite() {
  // Held at 0 for when the last block took the queue past its capacity.
  return std::max(0, QueueCapacity - static_cast<int>(SDL_GetQueuedAudioSize(Device)));
}

int IsPlaying() {
  return SDL_GetQueuedAudioSize(Device) > 0 ? 1 : 0;
}

int Pause(int pause) {
  SDL_PauseAudioDevice(Device, pause);
  return 0;
}

void SetVolume(int volume) {
  if (volume != kVolumeUnchanged) Volume = std::clamp(volume, 0, kFullVolume);
}

void SetPan(int pan) {
  Pan = std::clamp(pan, -127, 127);
}

void Flush(int position_ms) {
  SDL_ClearQueuedAudio(Device);
  BytesSinceFlush = 0;
  FlushPositionMs = position_ms;
}

int GetOutputTime() {
  // With 100000 bytes written and 11800 still queued at 88200 bytes a second, 1000 ms have played.
  // The difference can dip below zero between Write's queueing of a block and its counting, hence
  // the clamp.
  const int64_t played = BytesSinceFlush - static_cast<int64_t>(SDL_GetQueuedAudioSize(Device));
  return FlushPositionMs + static_cast<int>(std::max<int64_t>(0, played) * 1000 / BytesPerSecond);
}

int GetWrittenTime() {
  return FlushPositionMs + static_cast<int>(BytesSinceFlush * 1000 / BytesPerSecond);
}

// clang-format off
constexpr OutputOperations kSdlOperations = {
    .description = "kelmar SDL audio",
    .open = Open, .close = Close,
    .write = Write, .can_write = CanWrite, .is_playing = IsPlaying,
    .pause = Pause, .set_volume = SetVolume, .set_pan = SetPan, .flush = Flush,
    .get_output_time = GetOutputTime, .get_written_time = GetWrittenTime};
// clang-format on

}  // namespace

Out_Module SdlOutput = BuildOutputModule<kSdlOperations>();
