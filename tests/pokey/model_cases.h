// The model test's cases (pokey_model_test.cpp): register streams at rates whose sample
// intervals are longer and shorter than a level ramp, each run call for call against the plain
// model of the loop (pokey_model.h). The test of the fast paths' coverage marks runs the same.
#pragma once
#include <cstdint>
#include <string>

#include "pokey.h"
#include "pokey_state.h"

struct ModelCase {
  uint32_t rate;
  uint8_t chips;
  uint8_t mode;
  uint16_t frames;
  bool resting = false;    // many channels at volume 0 (see WriteRandomRegisters)
  bool any_order = false;  // writes as any caller may make them (WriteRegistersInAnyOrder)
};

// 44100 Hz gives intervals of 40 and 41 cycles, one ramp or more; 48000 Hz and above give
// intervals shorter than a ramp, so a ramp is seen by several samples. At 44100 Hz the groups
// of channels that draw nothing run apart from the event loop for calls of up to 1024 frames:
// buffers of 1024 and 1025 frames take that limit and the one past it. Writes in any order
// leave joined pairs and filters with the periods and restarts of earlier AUDCTL values. One
// chip with a mixer for two goes through the mixer's call.
inline constexpr ModelCase kModelCases[] = {
    {44100, 2, kMixStereo, 1024},
    {44100, 1, kMixMono, 1025},
    {44100, 2, kMixStereo, 576},
    {44100, 1, kMixMono, 576},
    {44100, 2, kMixMonoMixed, 97},
    {48000, 2, kMixStereo, 576},
    {96000, 1, kMixMono, 300},
    {200000, 2, kMixStereo, 1000},
    {22050, 2, kMixStereo, 576},
    {8000, 1, kMixMono, 50},
    {44336, 2, kMixStereo, 576},
    {44337, 2, kMixStereo, 576},
    {1773446, 1, kMixMono, 4000},
    {44100, 1, kMixStereo, 576},
    {22050, 1, kMixMonoMixed, 300},
    {44100, 2, kMixStereo, 576, true},
    {44100, 1, kMixMono, 576, true},
    {48000, 2, kMixMonoMixed, 97, true},
    {22050, 2, kMixStereo, 576, true},
    {96000, 1, kMixMono, 300, true},
    {44100, 1, kMixMono, 576, false, true},
    {44100, 2, kMixStereo, 576, false, true},
    {44100, 1, kMixMono, 1024, false, true},
    {48000, 2, kMixMonoMixed, 97, false, true},
    {22050, 1, kMixMono, 300, false, true},
};

std::string ModelCaseName(const ModelCase& param);

// Runs the case's streams on `pokey` (a state whose generator is the C library's kind, so that
// the scripted rand() gives its draws) with the fast paths `paths` (pokey_fast_paths.h),
// checking every call against the model with the test's assertions. With `channel_levels`, the
// state also writes each channel's level (SetChannelLevels), which must be the model's; with
// the mixers that the loop calls through MixPokeys it writes none.
void RunModelCase(PokeyState& pokey, const ModelCase& param, uint32_t paths,
                  bool channel_levels = false);
