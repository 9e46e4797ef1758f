// The output stage: the caller's PCM buffer and the three mixers.
#include "pokey.h"
#include "pokey_state.h"

uint8_t* BufferPointer;
uint16_t BufferSize;
uint16_t BufferCounter;
uint32_t PokeySample[kMaxPokeys];
void (*MixPokeys)();

namespace {

// Summed chip level to a signed sample: silence (0) is -32768, the full scale sits above it.
inline int16_t ToSample(uint32_t sum) {
  return static_cast<int16_t>(static_cast<uint16_t>((sum - 0x80000000u) >> 16));
}

// Frames are written in native byte order; memcpy keeps the store free of alignment rules.
inline void Store(uint8_t* at, int16_t sample) {
  __builtin_memcpy(at, &sample, sizeof sample);
}

}  // namespace

void MixPokeys_S16_Stereo() {
  uint8_t* frame = BufferPointer + 4u * BufferCounter;
  Store(frame, ToSample(PokeySample[0]));
  Store(frame + 2, ToSample(PokeySample[1]));
  ++BufferCounter;
}

void MixPokeys_S16_Mono() {
  Store(BufferPointer + 2u * BufferCounter, ToSample(PokeySample[0]));
  ++BufferCounter;
}

void MixPokeys_S16_Mono_Mixed() {
  Store(BufferPointer + 2u * BufferCounter,
        ToSample((PokeySample[0] >> 1) + (PokeySample[1] >> 1)));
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
      break;  // an unknown mode keeps the mixer chosen before
  }
}

void SetBufferCounter(uint16_t frames) {
  BufferCounter = frames;
}

uint16_t GetBufferCounter() {
  return BufferCounter;
}
