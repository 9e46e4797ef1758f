// kelmar info: format, chips, player calls per frame, title and real length of songs, each
// read once on a library song opened for its player alone.
#pragma once
#include <string>
#include <vector>

int RunInfo(const std::vector<std::string>& songs, bool json);
