/*
 * Scales samples by a gain that depends only on a frame's place in the fade, so a caller can fade
 * one ending in several runs.
 */
#include "fade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double FadeGain(int64_t index, int64_t length) {
  if (length <= 0) return 1.0;
  // Counting from 1 puts the last frame at t = 1; with length 4, index 1 gives t = 0.5 and a gain
  // of about 0.707.
  const double t = static_cast<double>(index + 1) / static_cast<double>(length);
  return std::cos(std::numbers::pi / 2 * std::min(t, 1.0));
}

void ApplyFade(int16_t* samples, int channels, int64_t frames, int64_t first_index,
               int64_t length) {
  for (int64_t frame = 0; frame < frames; ++frame) {
    const double gain = FadeGain(first_index + frame, length);
    for (int c = 0; c < channels; ++c) {
      int16_t& sample = samples[frame * channels + c];
      sample = static_cast<int16_t>(std::lround(sample * gain));
    }
  }
}
