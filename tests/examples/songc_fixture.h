// Small song sources for the compiler tests, and the bytes of a compiled pattern.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiled_song.h"

// A TMC source with instrument 1 and pattern 0 holding the given rows (one per line), played
// on channel 0 of a one-line song; extra goes before the song block.
std::string TmcSource(const std::string& rows, const std::string& extra = "",
                      const std::string& song_line = "p -- -- -- -- -- -- --");
// An MPT source with 16 rows per pattern, table 0 pure from C-3, instrument 1 and pattern 0.
std::string MptSource(const std::string& rows, const std::string& extra = "",
                      const std::string& song_line = "p -- -- --");

CompiledSong Compile(const std::string& path, const std::string& text);

// The first count bytes of pattern n's stream in a compiled song.
std::vector<uint8_t> TmcPatternBytes(const CompiledSong& song, int n, size_t count);
std::vector<uint8_t> MptPatternBytes(const CompiledSong& song, int n, size_t count);
