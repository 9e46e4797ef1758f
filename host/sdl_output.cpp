/*
 * Plays 16-bit frames through SDL's queue, with no callback: Open starts the device and Queue adds
 * frames that SDL drains on its own.
 */
#include "sdl_output.h"

#include "audio_format.h"

namespace {

constexpr int kDeviceFrames = 1024;  // what SDL's callback takes at a time, about 23 ms

}  // namespace

bool SdlOutput::Open(int channels) {
  Close();
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(channels);
  wanted.samples = kDeviceFrames;
  // No changes are allowed, so SDL converts for the hardware and the byte counts below can rest on
  // channels_.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) return false;
  channels_ = channels;
  paused_ = false;
  // SDL opens a device paused.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlOutput::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlOutput::Queue(const int16_t* frames, size_t count) {
  // SDL counts bytes: 1024 stereo frames are 1024 x 2 x 2 = 4096.
  SDL_QueueAudio(device_, frames,
                 static_cast<Uint32>(count * static_cast<size_t>(channels_) * kBytesPerSample));
}

size_t SdlOutput::QueuedFrames() const {
  return SDL_GetQueuedAudioSize(device_) / static_cast<size_t>(channels_ * kBytesPerSample);
}

size_t SdlOutput::Clear() {
  // Read first, as clearing leaves nothing to count.
  const size_t dropped = QueuedFrames();
  SDL_ClearQueuedAudio(device_);
  return dropped;
}

void SdlOutput::Pause(bool paused) {
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  paused_ = paused;
}
