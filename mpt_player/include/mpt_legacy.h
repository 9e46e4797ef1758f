// Transitional: the player's operations as they were before each song had a state of its own,
// over one process-wide state whose generator is the C library's rand(), draw by draw. Only for
// the callers not yet moved to states; it goes once they are.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mpt_player.h"

// The process-wide state, for readers that look inside it.
MptState& LegacyMpt();

int mpt_LoadFile(const char* path);
int mpt_LoadBytes(const uint8_t* data, size_t size, const char* name);
void mpt_Free();
void mpt_Reset();
int mpt_GetFPJ();
int mpt_GetRealSongLengthInMs();
const char* mpt_GetSongName();
int mpt_PlayerCall();
void mpt_MakeJumpToMs(int32_t ms);
uint8_t mpt_GetAUDF(uint8_t channel);
uint8_t mpt_GetAUDC(uint8_t channel);
uint8_t mpt_GetAUDCTL(uint8_t chip);
