// The output stage: the caller's PCM buffer and the three mixers.
#include "kelmar_assert.h"
#include "pokey.h"
#include "pokey_state.h"

void MixPokeys_S16_Stereo(PokeyState& pokey) {
  KELMAR_ASSERT(pokey.BufferCounter < pokey.BufferSize);
  // A frame takes 4 bytes, chip 0 first: frame 3 starts at byte 12.
  uint8_t* frame = pokey.BufferPointer + 4u * pokey.BufferCounter;
  StoreSample(frame, pokey.PokeySample[0]);
  StoreSample(frame + 2, pokey.PokeySample[1]);
  ++pokey.BufferCounter;
}

void MixPokeys_S16_Mono(PokeyState& pokey) {
  KELMAR_ASSERT(pokey.BufferCounter < pokey.BufferSize);
  StoreSample(pokey.BufferPointer + 2u * pokey.BufferCounter, pokey.PokeySample[0]);
  ++pokey.BufferCounter;
}

void MixPokeys_S16_Mono_Mixed(PokeyState& pokey) {
  KELMAR_ASSERT(pokey.BufferCounter < pokey.BufferSize);
  // Halved before adding: two chips at full level, 60 << 26 each, would wrap 32 bits, while their
  // halves total 60 << 26 at most.
  StoreSample(pokey.BufferPointer + 2u * pokey.BufferCounter,
              (pokey.PokeySample[0] >> 1) + (pokey.PokeySample[1] >> 1));
  ++pokey.BufferCounter;
}

void SetExternalBuffer(PokeyState& pokey, uint8_t* buffer, uint16_t frames, uint8_t mode) {
  pokey.BufferPointer = buffer;
  pokey.BufferSize = frames;
  // Writing restarts at frame 0, even when the mode is unknown.
  pokey.BufferCounter = 0;
  switch (mode) {
    case kMixStereo:
      pokey.MixPokeys = MixPokeys_S16_Stereo;
      break;
    case kMixMono:
      pokey.MixPokeys = MixPokeys_S16_Mono;
      break;
    case kMixMonoMixed:
      pokey.MixPokeys = MixPokeys_S16_Mono_Mixed;
      break;
    default:
      return;  // an unknown mode keeps the mixer chosen before
  }
  // Reached only for a known mode, so MixMode and the mixer pointer change together.
  pokey.MixMode = mode;
}

// Leaves the counter alone; the mixers assert that it is below this size.
void SetBufferFrames(PokeyState& pokey, uint16_t frames) {
  pokey.BufferSize = frames;
}

void SetBufferCounter(PokeyState& pokey, uint16_t frames) {
  pokey.BufferCounter = frames;
}

uint16_t GetBufferCounter(const PokeyState& pokey) {
  return pokey.BufferCounter;
}

void SetChannelLevels(PokeyState& pokey, uint32_t* levels) {
  // Only the pointer is kept, so the array must stay valid while it is set.
  pokey.ChannelLevels = levels;
}
