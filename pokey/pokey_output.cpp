// The output stage: the caller's PCM buffer and the three mixers.
#include "kelmar_assert.h"
#include "pokey.h"
#include "pokey_state.h"

// Each mixer call turns the summed chip levels into one frame at BufferCounter and advances it.
// SetExternalBuffer must come first, since it supplies the memory, rewinds the counter and picks
// the mixer.
uint8_t* BufferPointer;
uint16_t BufferSize;
uint16_t BufferCounter;
uint32_t PokeySample[kMaxPokeys];
void (*MixPokeys)();
uint8_t MixMode = kNoMixer;

void MixPokeys_S16_Stereo() {
  KELMAR_ASSERT(BufferCounter < BufferSize);
  // Two 16-bit samples make a frame, so frame 3 starts at byte 12.
  uint8_t* frame = BufferPointer + 4u * BufferCounter;
  StoreSample(frame, PokeySample[0]);
  StoreSample(frame + 2, PokeySample[1]);
  ++BufferCounter;
}

void MixPokeys_S16_Mono() {
  KELMAR_ASSERT(BufferCounter < BufferSize);
  StoreSample(BufferPointer + 2u * BufferCounter, PokeySample[0]);
  ++BufferCounter;
}

void MixPokeys_S16_Mono_Mixed() {
  KELMAR_ASSERT(BufferCounter < BufferSize);
  // Halving before adding keeps two full-scale chips within 32 bits: 0x7fffffff twice is
  // 0xfffffffe.
  StoreSample(BufferPointer + 2u * BufferCounter, (PokeySample[0] >> 1) + (PokeySample[1] >> 1));
  ++BufferCounter;
}

void SetExternalBuffer(uint8_t* buffer, uint16_t frames, uint8_t mode) {
  BufferPointer = buffer;
  BufferSize = frames;
  BufferCounter = 0;
  switch (mode) {
    case kMixStereo:
      MixPokeys = MixPokeys_S16_Stereo;
      break;
    case kMixMono:
      MixPokeys = MixPokeys_S16_Mono;
      break;
    case kMixMonoMixed:
      MixPokeys = MixPokeys_S16_Mono_Mixed;
      break;
    default:
      // The new buffer and the zeroed counter stay in force, and MixMode still matches MixPokeys.
      return;  // an unknown mode keeps the mixer chosen before
  }
  MixMode = mode;
}

// Counts frames, not bytes; the mixers require it below BufferSize.
void SetBufferCounter(uint16_t frames) {
  BufferCounter = frames;
}

uint16_t GetBufferCounter() {
  return BufferCounter;
}
