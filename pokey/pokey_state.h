// The emulator's global state, shared by its own source files and by white-box tests.
// Callers outside the emulator use pokey.h only.
#pragma once
#include <cstdint>

#include "pokey_levels.h"

constexpr int kMaxPokeys = 2;
constexpr int kMaxChannels = 4 * kMaxPokeys;
constexpr int kSmoothSteps = 40;  // length of a level ramp in machine cycles

extern uint32_t SampleRate;
extern uint8_t NumberOfPokeys;
extern uint8_t NumberOfChannels;
extern int32_t CyclesCounter;
extern int32_t FreqCounterPlayer;
extern int32_t FreqCounterPlayerAdd;
extern float SmoothTable[kSmoothSteps];
extern uint32_t Poly4Value;
extern uint32_t Poly5Value;

extern uint8_t AUDCTL[kMaxPokeys];
extern uint32_t Poly4Counter[kMaxPokeys];
extern uint32_t Poly5Counter[kMaxPokeys];

extern uint8_t AUDF[kMaxChannels];
extern uint8_t AUDC[kMaxChannels];
extern uint8_t ChannelState[kMaxChannels];
extern int32_t FreqCounterChannel[kMaxChannels];
extern int32_t FreqCounterChannelAdd[kMaxChannels];
extern int32_t FreqCounterChannelAddJoin[kMaxChannels];
// Age of the channel's ramp; clamped at kSmoothSteps, since every age from there on means
// the ramp is done, so that a level held for hours never wraps the counter.
extern int32_t FreqCounterChannelPast[kMaxChannels];
extern int32_t WaveFrom[kMaxChannels];
extern int32_t WaveTo[kMaxChannels];

extern uint8_t* BufferPointer;
extern uint16_t BufferSize;
extern uint16_t BufferCounter;
extern uint32_t PokeySample[kMaxPokeys];
extern void (*MixPokeys)();
// The mode that selected MixPokeys (kMixStereo, kMixMono, kMixMonoMixed), or kNoMixer.
extern uint8_t MixMode;
constexpr uint8_t kNoMixer = 0xFF;

extern const uint8_t AudctlTableHiClock[4];
extern const uint8_t AudctlTableJoinHi[4];
extern const uint8_t AudctlTableJoinLo[4];
extern const uint8_t AudctlTableFiltering[4];

void MixPokeys_S16_Stereo();
void MixPokeys_S16_Mono();
void MixPokeys_S16_Mono_Mixed();

// The level of channel c at this instant, following its ramp from WaveFrom to WaveTo.
inline int32_t PresentLevel(int c) {
  const int32_t past = FreqCounterChannelPast[c];
  if (past >= kSmoothSteps) return WaveTo[c];
  return RampLevel(WaveFrom[c], WaveTo[c], static_cast<double>(SmoothTable[past]));
}
