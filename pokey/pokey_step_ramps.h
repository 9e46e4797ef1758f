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

// The table's rows, PokeyState::StepRamps.
using StepRampRows = int32_t[kStepRampRows][kSmoothSteps];

// Builds the state's StepRamps from its SmoothTable, again whenever SmoothTable has changed.
void BuildStepRamps(PokeyState& pokey);

// The row of `rows` for a ramp from `from` to `to`, or none when the levels are not whole
// steps (a ramp that starts while another runs).
inline const int32_t* StepRampRow(const StepRampRows& rows, int32_t from, int32_t to) {
  if (((from | to) & (kVolumeStep - 1)) != 0) return nullptr;
  const int32_t row = (to - from) / kVolumeStep + kMostSteps;
  // Levels outside the volumes, which only a test can set, take the formula.
  if (static_cast<uint32_t>(row) > 2 * kMostSteps || from < 0 || to < 0) return nullptr;
  return rows[row];
}
