// kelmar play: live playback through SDL audio, one song after another.
#pragma once
#include <string>
#include <vector>

// start_seconds and max_seconds < 0 when not given; max_seconds stops each song after that
// much played sound (for tests and previews).
int RunPlay(const std::vector<std::string>& songs, double start_seconds, double max_seconds);
