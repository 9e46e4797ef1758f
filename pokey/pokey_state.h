// The emulator's state, one object per emulated pair of chips, shared by the emulator's own
// source files and by white-box tests. Callers outside the emulator use pokey.h only.
#pragma once
#include <cstdint>

#include "pokey_fast_paths.h"
#include "pokey_levels.h"

struct SongRandom;

constexpr int kMaxPokeys = 2;
constexpr int kMaxChannels = 4 * kMaxPokeys;

// The mode that selected MixPokeys (kMixStereo, kMixMono, kMixMonoMixed), or kNoMixer.
constexpr uint8_t kNoMixer = 0xFF;

// The sizes of the event loop's tables (pokey_loop_state.h, pokey_step_ramps.h): the joint
// period of the 4-bit and 5-bit patterns, the pattern verdicts a distortion may ask for, and
// the ramps between whole volume steps, down and up.
constexpr uint32_t kPatternPhases = 15 * 31;
constexpr int kPatternKinds = 5;
constexpr int kStepRampRows = 2 * kMostSteps + 1;

struct PokeyState {
  SongRandom* Random = nullptr;        // the song's generator, not owned
  uint32_t FastPaths = kAllFastPaths;  // the event loop's paths (pokey_fast_paths.h)

  uint32_t SampleRate = 0;
  uint8_t NumberOfPokeys = 0;
  uint8_t NumberOfChannels = 0;
  int32_t CyclesCounter = 0;
  int32_t FreqCounterPlayer = 0;
  int32_t FreqCounterPlayerAdd = 0;
  float SmoothTable[kSmoothSteps] = {};
  uint32_t Poly4Value = 0;
  uint32_t Poly5Value = 0;

  uint8_t AUDCTL[kMaxPokeys] = {};
  uint32_t Poly4Counter[kMaxPokeys] = {};
  uint32_t Poly5Counter[kMaxPokeys] = {};

  uint8_t AUDF[kMaxChannels] = {};
  uint8_t AUDC[kMaxChannels] = {};
  uint8_t ChannelState[kMaxChannels] = {};
  int32_t FreqCounterChannel[kMaxChannels] = {};
  int32_t FreqCounterChannelAdd[kMaxChannels] = {};
  int32_t FreqCounterChannelAddJoin[kMaxChannels] = {};
  // Age of the channel's ramp; clamped at kSmoothSteps, since every age from there on means
  // the ramp is done, so that a level held for hours never wraps the counter.
  int32_t FreqCounterChannelPast[kMaxChannels] = {};
  int32_t WaveFrom[kMaxChannels] = {};
  int32_t WaveTo[kMaxChannels] = {};

  uint8_t* BufferPointer = nullptr;
  uint16_t BufferSize = 0;
  uint16_t BufferCounter = 0;
  uint32_t PokeySample[kMaxPokeys] = {};
  void (*MixPokeys)(PokeyState& pokey) = nullptr;
  uint8_t MixMode = kNoMixer;
  // SetChannelLevels: NumberOfChannels levels per frame written, at the frame's index.
  uint32_t* ChannelLevels = nullptr;

  // The event loop's tables, built at a call from the fields they follow whenever those have
  // changed since they were built.
  // Entry q of FlipTable[p][kind] (0 or 1) is the pattern's verdict for a channel at position
  // p when its chip's joint phase is q, from Poly4Value and Poly5Value.
  uint8_t FlipTable[4][kPatternKinds][kPatternPhases] = {};
  uint32_t FlipTablePoly4 = 0;
  uint32_t FlipTablePoly5 = 0;
  bool FlipTableBuilt = false;
  // [steps + kMostSteps][age]: what a ramp of that many volume steps adds to its start at that
  // age, from SmoothTable (see pokey_step_ramps.h).
  int32_t StepRamps[kStepRampRows][kSmoothSteps] = {};
  float StepRampsFrom[kSmoothSteps] = {};
  bool StepRampsBuilt = false;
};

extern const uint8_t AudctlTableHiClock[4];
extern const uint8_t AudctlTableJoinHi[4];
extern const uint8_t AudctlTableJoinLo[4];
extern const uint8_t AudctlTableFiltering[4];

void MixPokeys_S16_Stereo(PokeyState& pokey);
void MixPokeys_S16_Mono(PokeyState& pokey);
void MixPokeys_S16_Mono_Mixed(PokeyState& pokey);

// The level of channel c at this instant, following its ramp from WaveFrom to WaveTo.
inline int32_t PresentLevel(const PokeyState& pokey, int c) {
  return RampLevelOrEnd(pokey.WaveFrom[c], pokey.WaveTo[c], kFormula,
                        pokey.FreqCounterChannelPast[c], pokey.SmoothTable);
}
