// Ramps between whole volume steps, for the event loop: a table instead of the ramp formula.
//
// A ramp between two levels of whole volume steps (multiples of 2^26: every level a ramp heads
// for, and every settled level it starts from) is computed without rounding in double
// precision and never goes below 0, so its level is the start plus floor(steps * 2^26 *
// fraction), which depends on the number of steps and the age alone: a load instead of the
// conversions and the product, whose latency each flip would wait for.
#pragma once
#include <cstdint>

#include "pokey_state.h"

constexpr int32_t kVolumeStep = 1 << 26;
constexpr int kMostSteps = 15;

// [steps + 15][age]: what a ramp of that many steps adds to its start at that age. Built from
// SmoothTable by BuildStepRamps, again whenever SmoothTable has changed.
extern int32_t StepRamps[2 * kMostSteps + 1][kSmoothSteps];

void BuildStepRamps();

// The row of StepRamps for a ramp from `from` to `to`, or none when the levels are not whole
// steps (a ramp that starts while another runs).
inline const int32_t* StepRampRow(int32_t from, int32_t to) {
  if (((from | to) & (kVolumeStep - 1)) != 0) return nullptr;
  const int32_t row = (to - from) / kVolumeStep + kMostSteps;
  // Levels outside the volumes, which only a test can set, take the formula.
  if (static_cast<uint32_t>(row) > 2 * kMostSteps || from < 0 || to < 0) return nullptr;
  return StepRamps[row];
}
