// The TMC player's former process-wide interface, over one state that the process shares.
// Transitional: it keeps the front-end, the fuzzers and their tests building while they move to
// states of their own, and goes once nothing includes it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tmc_player.h"

// The process's one state. Its generator is the C library's: every draw is a rand() call.
TmcState& LegacyTmc();

int tmc_LoadFile(const char* path);
int tmc_LoadBytes(const uint8_t* data, size_t size);
void tmc_Free();
void tmc_Reset();
int tmc_GetFPJ();
int tmc_GetRealSongLengthInMs();
const char* tmc_GetSongName();
int tmc_PlayerCall();
void tmc_MakeJumpToMs(int32_t ms);
uint8_t tmc_GetAUDF(uint8_t channel);
uint8_t tmc_GetAUDC(uint8_t channel);
uint8_t tmc_GetAUDCTL(uint8_t chip);
int tmc_GetRealSongLength();
void tmc_MakeJump();
