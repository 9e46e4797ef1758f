// The fade-out at the end of a song cut at a limit: an equal-power curve, the gain falling as
// cos(pi/2 x t) from 1 to 0, so that the loudness falls evenly rather than first slowly and
// then all at once as under a straight line.
#pragma once
#include <cstdint>

// The gain of frame index (0-based) of a fade that lasts length frames; the last frame is 0.
double FadeGain(int64_t index, int64_t length);
// Scales frames frames of interleaved samples, the first of them frame first_index of the fade.
void ApplyFade(int16_t* samples, int channels, int64_t frames, int64_t first_index, int64_t length);
