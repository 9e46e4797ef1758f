// Playback as the host drives it: play, stop, pause, seek, volume. The host's operations never
// render sound; they prepare the song and leave the rest to the one decode thread.
#include "file_types.h"
#include "plugin_operations.h"

uint8_t Paused;
std::atomic<int32_t> SeekNeeded{-1};
std::atomic<uint8_t> KillDecodeThread{0};
OsThread ThreadHandle = NoDecodeThread();
int32_t DecodePosMs;

namespace {

constexpr int kBitsPerSecondPerChip = kSampleRate * kBitsPerSample;  // one chip, one channel
constexpr int kNoBufferWish = -1;  // Open's buffer and prebuffer lengths: the output's own

}  // namespace

Song& PluginSong() {
  static Song song(RandomKind::kLibraryRand);
  return song;
}

int plugin_Play(const char* file) {
  if (mod.outMod == nullptr) {
    OsMessageBox(mod.hMainWindow, "No output plug-in", "Error");
    return 1;
  }
  Song& song = PluginSong();
  if (!BindPlayer(song, CheckFileNameExt(file))) {
    OsMessageBox(mod.hMainWindow, "unrecognized file extension", "Error");
    return 1;
  }
  if (player_LoadFile(song, file) < 0) return 1;
  StartRendering(song);
  Paused = 0;
  DecodePosMs = 0;
  SeekNeeded = -1;

  const int latency_ms = mod.outMod->Open(kSampleRate, song.EmulatedPokeys, kBitsPerSample,
                                          kNoBufferWish, kNoBufferWish);
  if (latency_ms < 0) return 1;
  mod.SetInfo(song.EmulatedPokeys * kBitsPerSecondPerChip / 1000, kSampleRate / 1000,
              song.EmulatedPokeys, 1);
  mod.SAVSAInit(latency_ms, kSampleRate);
  mod.VSASetInfo(kSampleRate, song.EmulatedPokeys);
  mod.outMod->SetVolume(kVolumeUnchanged);

  KillDecodeThread = 0;
  ThreadHandle = OsStartThread(DecodeThread, &KillDecodeThread);
  return 0;
}

void plugin_Stop() {
  if (ThreadHandle != NoDecodeThread()) {
    KillDecodeThread = 1;
    OsWaitThread(ThreadHandle);
    OsCloseThread(ThreadHandle);
    ThreadHandle = NoDecodeThread();
  }
  if (mod.outMod != nullptr) mod.outMod->Close();
  mod.SAVSADeInit();
  // The player state stays bound, so that the host may still ask the length and title; the
  // song it held is freed.
  Song& song = PluginSong();
  if (song.Player != nullptr) song.Player->player_Free(song.PlayerState);
}

// A host without an output module cannot play; these operations then only keep their state.
void plugin_Pause() {
  Paused = 1;
  if (mod.outMod != nullptr) mod.outMod->Pause(1);
}

void plugin_UnPause() {
  Paused = 0;
  if (mod.outMod != nullptr) mod.outMod->Pause(0);
}

int plugin_IsPaused() {
  return Paused;
}

// Before any player has been bound the length is unknown, which the host's convention spells
// -1000.
int plugin_GetLength() {
  const Song& song = PluginSong();
  return song.Player != nullptr ? player_GetRealSongLengthInMs(song) : -1000;
}

int plugin_GetOutputTime() {
  return mod.outMod != nullptr ? mod.outMod->GetOutputTime() : 0;
}

void plugin_SetOutputTime(int position_ms) {
  SeekNeeded = position_ms;
}

void plugin_SetVolume(int volume) {
  if (mod.outMod != nullptr) mod.outMod->SetVolume(volume);
}

void plugin_SetPan(int pan) {
  if (mod.outMod != nullptr) mod.outMod->SetPan(pan);
}
