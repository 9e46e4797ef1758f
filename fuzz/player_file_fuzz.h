// The part that the two player fuzz targets share: one input becomes a song file, which is
// loaded and played through the player interface as playback does.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the input to a file with the given extension (".tmc", ".mpt"), binds the player for
// it, loads it, plays up to a few thousand calls, seeks, asks for the name and length and frees
// the song. Aborts when the player breaks the contract that playback relies on.
void FuzzPlayerFile(const uint8_t* data, size_t size, const char* extension);
