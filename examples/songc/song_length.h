// Playing time of a compiled song, found by walking its rows the way the players measure it:
// the same row reading, speed changes, breaks and end tests, without any sound.
#pragma once
#include <cstdint>
#include <vector>

// block: the TMC module block (without the 6-byte file header), loaded at load_address.
int64_t TmcSongLengthMs(const std::vector<uint8_t>& block, int load_address);

// image: the MPT song image (without the 6-byte file header), loaded at load_address.
int64_t MptSongLengthMs(const std::vector<uint8_t>& image, int load_address);
