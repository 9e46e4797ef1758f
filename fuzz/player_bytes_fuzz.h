// The part that the two fast player fuzz targets share: one input is loaded from memory as a
// song and played for a short while, with a seek checked call for call against the first play.
#pragma once
#include <cstddef>
#include <cstdint>

// Loads the input as a song of the given extension code (kExtTmc, kExtMpt) without a file,
// plays up to 64 calls, seeks to a time chosen by the input and plays on to where the first play
// stopped, then frees the song. Aborts when the player breaks the contract that playback relies
// on.
void FuzzPlayerBytes(const uint8_t* data, size_t size, uint8_t extension_code);
