// kelmar play: live playback of library songs through SDL audio, one song after another. It
// lives in kelmar_play.so, loaded only for this command, so that the other commands start
// without SDL and the many libraries it brings (about 10 ms a start).
#pragma once
#include <string>
#include <vector>

// start_seconds and max_seconds < 0 when not given: the start is exact to the millisecond, and
// max_seconds stops each song after that much sound (for tests and previews).
extern "C" int kelmar_RunPlay(const std::vector<std::string>* songs, double start_seconds,
                              double max_seconds);
using RunPlayFunction = decltype(&kelmar_RunPlay);

// Loads kelmar_play.so from beside the executable and runs the command.
int RunPlay(const std::vector<std::string>& songs, double start_seconds, double max_seconds);
