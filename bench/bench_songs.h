// The songs a benchmark measures by default.
#pragma once
#include <string>
#include <vector>

// The demo songs in examples/, or the golden songs while there are none; sorted by path.
std::vector<std::string> DefaultSongs();

// A benchmark's arguments from argv[first] on: `option N` sets *count (at least 1), every other
// argument is a song; without songs, DefaultSongs().
std::vector<std::string> SongArguments(int argc, char** argv, int first, const char* option,
                                       int* count);
