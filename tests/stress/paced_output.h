// An output module that plays what it is given at a steady rate from a bounded buffer, as a
// sound card does, only faster than real time, so that a decode thread that renders ahead
// fills it and must wait. It checks how the module uses it and counts every breach.
#pragma once
#include <string>

#include "output_module.h"

extern Out_Module PacedOutput;

// Empties the buffer and the counts; speed is how many times real time sound is consumed.
void ResetPacedOutput(double speed, int buffer_blocks);
// Breaches: a call while closed, a Write larger than the room or than one block, a second Open.
int PacedOutputBreaches();
std::string FirstPacedOutputBreach();
// The longest time between two passes of the decode thread (each asks CanWrite once).
double LongestDecodePassMs();
