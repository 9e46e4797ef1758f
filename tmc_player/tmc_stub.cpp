// Placeholder until the TMC player lands: loads nothing.
#include "tmc_player.h"
// Loading, the file-info lookup and the player call answer -1, the void calls do nothing, and the
// other queries return fixed values whatever their arguments; no state is kept between calls.
int tmc_LoadFile(const char*) { return -1; }
void tmc_Free() {}
void tmc_Reset() {}
int tmc_GetFPJ() { return 1; }
int tmc_GetRealSongLengthInMs() { return 0; }
const char* tmc_GetSongName() { return "none"; }
int tmc_PlayerCall() { return -1; }
void tmc_MakeJumpToMs(int32_t) {}
uint8_t tmc_GetAUDF(uint8_t) { return 0; }
uint8_t tmc_GetAUDC(uint8_t) { return 0; }
uint8_t tmc_GetAUDCTL(uint8_t) { return 0; }
int tmc_GetFileInfoName(const char*, char*) { return -1; }
int tmc_GetRealSongLength() { return 0; }
void tmc_MakeJump() {}
