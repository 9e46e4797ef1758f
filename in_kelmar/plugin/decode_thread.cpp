// The decode thread: renders blocks whenever the output module can take a whole one, performs
// seeks, and after the song's end waits until everything has been played before it tells the
// host's main window.
#include "plugin_operations.h"

namespace {

constexpr int kBlockTimestepMs = 13;  // 576 frames at 44100 Hz last 13.06 ms; no fraction kept
constexpr unsigned kFullSleepMs = 20;
constexpr unsigned kDrainSleepMs = 10;

// Moves the song to the pending target, rounded towards zero to a whole second, and drops
// what the output module still holds of the old position.
void Seek(Song& song, int32_t target_ms) {
  DecodePosMs = SeekTargetMs(target_ms);
  mod.outMod->Flush(DecodePosMs);
  SeekSong(song, DecodePosMs);
}

}  // namespace

unsigned DecodeThread(void* stop_flag) {
  auto& stop = *static_cast<std::atomic<uint8_t>*>(stop_flag);
  Out_Module& out = *mod.outMod;
  Song& song = PluginSong();
  const int full_block = kBlockFrames * kBytesPerSample * song.EmulatedPokeys;
  bool song_ended = false;
  for (;;) {
    if (stop != 0) return 0;
    const int32_t target_ms = SeekNeeded.exchange(-1);
    if (target_ms != -1) {
      song_ended = false;
      Seek(song, target_ms);
    }
    if (song_ended) {
      out.CanWrite();
      if (out.IsPlaying() == 0) {
        OsPostMessage(mod.hMainWindow, kMessageSongEnded, 0, 0);
        return 0;
      }
      OsSleep(kDrainSleepMs);
      continue;
    }
    if (out.CanWrite() < full_block) {
      OsSleep(kFullSleepMs);
      continue;
    }
    const int bytes = get_576_samples(song);
    if (bytes == 0) {
      song_ended = true;
      continue;
    }
    mod.SAAddPCMData(song.SampleBuffer, song.EmulatedPokeys, kBitsPerSample, DecodePosMs);
    mod.VSAAddPCMData(song.SampleBuffer, song.EmulatedPokeys, kBitsPerSample, DecodePosMs);
    DecodePosMs += kBlockTimestepMs;
    out.Write(reinterpret_cast<char*>(song.SampleBuffer), bytes);
  }
}
