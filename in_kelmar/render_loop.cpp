// The render loop: the emulator runs until the next player call is due or the block is full.
#include "pokey.h"
#include "song.h"

namespace {

void CopyRegisters(Song& song) {
  PokeyState& pokey = *song.Pokey;
  // AUDCTL first: the emulator derives each channel's divider from its chip's AUDCTL.
  for (uint8_t chip = 0; chip < song.EmulatedPokeys; ++chip) {
    SetAUDCTL(pokey, chip, player_GetAUDCTL(song, chip));
  }
  const uint8_t channels = static_cast<uint8_t>(song.EmulatedPokeys * 4);
  for (uint8_t c = 0; c < channels; ++c) {
    SoundFC(pokey, c, player_GetAUDF(song, c), player_GetAUDC(song, c));
  }
}

}  // namespace

void StartRendering(Song& song) {
  PokeyState& pokey = *song.Pokey;
  player_Reset(song);
  song.PlayerRate = player_GetFPJ(song) * kFramesPerSecond;
  InitPokey(pokey, kSampleRate, song.EmulatedPokeys);
  SetExternalBuffer(pokey, song.SampleBuffer, kBlockFrames,
                    song.EmulatedPokeys == 1 ? kMixMono : kMixStereo);
  SetBufferCounter(pokey, 0);
  SetCyclesCounter(pokey, 0);  // the first player call falls on the very first cycle
  for (uint8_t chip = 0; chip < song.EmulatedPokeys; ++chip) SetAUDCTL(pokey, chip, 0);
  const uint8_t channels = static_cast<uint8_t>(song.EmulatedPokeys * 4);
  for (uint8_t c = 0; c < channels; ++c) SoundFC(pokey, c, 100, 0);
}

int get_576_samples(Song& song) {
  return RenderFrames(song, kBlockFrames);
}

int RenderFrames(Song& song, int frames) {
  PokeyState& pokey = *song.Pokey;
  const int frame_bytes = kBytesPerSample * song.EmulatedPokeys;
  SetBufferFrames(pokey, static_cast<uint16_t>(frames));
  for (;;) {
    if (EmulatePokeys(pokey) != kPlayerCallDue) {
      SetBufferCounter(pokey, 0);
      return frames * frame_bytes;
    }
    if (player_PlayerCall(song) < 0) {
      const int rendered = GetBufferCounter(pokey);
      SetBufferCounter(pokey, 0);
      return rendered * frame_bytes;
    }
    CopyRegisters(song);
    SetCyclesCounter(pokey, kMachineCyclesPerSecond / song.PlayerRate);
  }
}

int32_t SeekTargetMs(int32_t target_ms) {
  return target_ms - target_ms % 1000;
}

void SeekSong(Song& song, int32_t whole_second_ms) {
  SetBufferCounter(*song.Pokey, 0);
  player_MakeJumpToMs(song, whole_second_ms);
}
