// kelmar info: format, chips, player calls per frame, title and real length of songs. It lives
// in kelmar_engine.so and reads each song once through the engine facade: the calls per frame
// are no part of the module record.
#pragma once
#include <string>
#include <vector>

extern "C" int kelmar_RunInfo(const std::vector<std::string>* songs, bool json);
using RunInfoFunction = decltype(&kelmar_RunInfo);

// Loads kelmar_engine.so from beside the executable and runs the command.
int RunInfo(const std::vector<std::string>& songs, bool json);
