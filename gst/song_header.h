// Tells a TMC module or an MPT image by its first bytes, for the type finder. Both formats
// start with the 8-bit computer's load header (0xFF 0xFF, first and last load address) that
// countless other binaries share, so the checks look further, at the fixed tables behind it:
// every address there must be absent or point into the loaded block.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes a check needs to see: the load header and the song header behind it.
constexpr size_t kTmcHeaderBytes = 6 + 0x1a0;
constexpr size_t kMptHeaderBytes = 6 + 0x1ca;

// `data` holds the first `size` bytes of the file; false when fewer than the header bytes.
bool LooksLikeTmc(const uint8_t* data, size_t size);
bool LooksLikeMpt(const uint8_t* data, size_t size);
