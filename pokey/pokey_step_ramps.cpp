#include "pokey_step_ramps.h"

void BuildStepRamps(PokeyState& pokey) {
  if (pokey.StepRampsBuilt &&
      __builtin_memcmp(pokey.StepRampsFrom, pokey.SmoothTable, sizeof pokey.SmoothTable) == 0) {
    return;
  }
  for (int steps = -kMostSteps; steps <= kMostSteps; ++steps) {
    // From the top for a ramp down, from 0 for one up: levels the formula itself meets.
    const int32_t from = steps < 0 ? kMostSteps * kVolumeStep : 0;
    for (int age = 0; age < kSmoothSteps; ++age) {
      pokey.StepRamps[steps + kMostSteps][age] =
          RampLevel(from, from + steps * kVolumeStep, static_cast<double>(pokey.SmoothTable[age])) -
          from;
    }
  }
  __builtin_memcpy(pokey.StepRampsFrom, pokey.SmoothTable, sizeof pokey.SmoothTable);
  pokey.StepRampsBuilt = true;
}
