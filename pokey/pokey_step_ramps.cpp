#include "pokey_step_ramps.h"

int32_t StepRamps[2 * kMostSteps + 1][kSmoothSteps];

namespace {
float BuiltFrom[kSmoothSteps];
bool Built = false;
}  // namespace

void BuildStepRamps() {
  if (Built && __builtin_memcmp(BuiltFrom, SmoothTable, sizeof SmoothTable) == 0) return;
  for (int steps = -kMostSteps; steps <= kMostSteps; ++steps) {
    // From the top for a ramp down, from 0 for one up: levels the formula itself meets.
    const int32_t from = steps < 0 ? kMostSteps * kVolumeStep : 0;
    for (int age = 0; age < kSmoothSteps; ++age) {
      StepRamps[steps + kMostSteps][age] =
          RampLevel(from, from + steps * kVolumeStep, static_cast<double>(SmoothTable[age])) - from;
    }
  }
  __builtin_memcpy(BuiltFrom, SmoothTable, sizeof SmoothTable);
  Built = true;
}
