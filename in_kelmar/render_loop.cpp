// The render loop: the emulator runs until the next player call is due or the block is full.
#include "player_interface.h"
#include "pokey_legacy.h"

int32_t PlayerRate;
uint8_t SampleBuffer[kSampleBufferBytes];

namespace {

void CopyRegisters() {
  // AUDCTL first: the emulator derives each channel's divider from its chip's AUDCTL.
  for (uint8_t chip = 0; chip < EmulatedPokeys; ++chip) SetAUDCTL(chip, player_GetAUDCTL(chip));
  const uint8_t channels = static_cast<uint8_t>(EmulatedPokeys * 4);
  for (uint8_t c = 0; c < channels; ++c) SoundFC(c, player_GetAUDF(c), player_GetAUDC(c));
}

}  // namespace

void StartRendering() {
  player_Reset();
  PlayerRate = player_GetFPJ() * kFramesPerSecond;
  InitPokey(kSampleRate, EmulatedPokeys);
  SetExternalBuffer(SampleBuffer, kBlockFrames, EmulatedPokeys == 1 ? kMixMono : kMixStereo);
  SetBufferCounter(0);
  SetCyclesCounter(0);  // the first player call falls on the very first cycle
  for (uint8_t chip = 0; chip < EmulatedPokeys; ++chip) SetAUDCTL(chip, 0);
  const uint8_t channels = static_cast<uint8_t>(EmulatedPokeys * 4);
  for (uint8_t c = 0; c < channels; ++c) SoundFC(c, 100, 0);
}

int get_576_samples() {
  const int frame_bytes = kBytesPerSample * EmulatedPokeys;
  for (;;) {
    if (EmulatePokeys() != kPlayerCallDue) {
      SetBufferCounter(0);
      return kBlockFrames * frame_bytes;
    }
    if (player_PlayerCall() < 0) {
      const int frames = GetBufferCounter();
      SetBufferCounter(0);
      return frames * frame_bytes;
    }
    CopyRegisters();
    SetCyclesCounter(kMachineCyclesPerSecond / PlayerRate);
  }
}

int32_t SeekTargetMs(int32_t target_ms) {
  return target_ms - target_ms % 1000;
}

void SeekSong(int32_t whole_second_ms) {
  SetBufferCounter(0);
  player_MakeJumpToMs(whole_second_ms);
}
