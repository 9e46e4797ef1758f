// kelmar info: format, chips, player calls per frame, title and real length of songs.
#pragma once
#include <string>
#include <vector>

int RunInfo(const std::vector<std::string>& songs, bool json);
