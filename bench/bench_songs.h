// The songs a benchmark measures by default.
#pragma once
#include <string>
#include <vector>

// The demo songs in examples/, or the golden songs while there are none; sorted by path.
std::vector<std::string> DefaultSongs();
