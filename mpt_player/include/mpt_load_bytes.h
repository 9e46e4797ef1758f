// Loading an MPT song from bytes in memory, for fuzzing and tests: the same song that
// mpt_LoadFile makes of a file holding these bytes under the path `name`, which becomes the
// song's title as the path does. Not part of the player interface.
#pragma once
#include <cstddef>
#include <cstdint>

struct MptState;

// The bytes are read during the call only; the song keeps its own image.
// Returns 0 on success, -1 as mpt_LoadFile does for a file without the signature.
int mpt_LoadBytes(MptState& s, const uint8_t* data, size_t size, const char* name);
