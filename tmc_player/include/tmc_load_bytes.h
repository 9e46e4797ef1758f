// Loading a TMC module from bytes in memory, for fuzzing and tests: the same song that
// tmc_LoadFile makes of a file holding these bytes. Not part of the player interface.
#pragma once
#include <cstddef>
#include <cstdint>

struct TmcState;

// The bytes are read during the call only; the state keeps its own copy of the block.
// Returns 0 on success, -1 as tmc_LoadFile does (a module already loaded, a bad file).
int tmc_LoadBytes(TmcState& s, const uint8_t* data, size_t size);
