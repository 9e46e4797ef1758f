// TMC player: songs of the theta music composer for two POKEY chips (extensions tmc, tm8).
// One module at a time, held in the player's own global state.
#pragma once
#include <cstdint>

int tmc_LoadFile(const char* path);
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

// Title of a file that is not loaded; title must hold at least 30 bytes.
int tmc_GetFileInfoName(const char* path, char* title);
int tmc_GetRealSongLength();
void tmc_MakeJump();
