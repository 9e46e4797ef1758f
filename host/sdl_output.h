// SDL's audio queue for one song at a time: a device opened at the song's channels (44100 Hz,
// 16-bit), fed frames from the playing thread, paused, cleared on a seek, and asked how much of
// what it was fed is still to be heard.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>

class SdlOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() { Close(); }
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  // Opens the default device, playing; false when it cannot (SDL_GetError says why).
  bool Open(int channels);
  void Close();
  void Queue(const int16_t* frames, size_t count);
  // Frames fed that the device has not taken yet.
  size_t QueuedFrames() const;
  // Drops what is queued; returns how many frames that was.
  size_t Clear();
  void Pause(bool paused);
  bool Paused() const { return paused_; }

 private:
  SDL_AudioDeviceID device_ = 0;
  int channels_ = 1;
  bool paused_ = false;
};
