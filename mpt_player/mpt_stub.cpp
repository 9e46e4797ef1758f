// Placeholder until the MPT player lands: loads nothing.
#include "mpt_player.h"
// Each call ignores its arguments and keeps no state; loading and playing answer -1, as the real
// player does for a failed load and an ended song.
int mpt_LoadFile(const char*) { return -1; }
void mpt_Free() {}
void mpt_Reset() {}
int mpt_GetFPJ() { return 1; }
int mpt_GetRealSongLengthInMs() { return 0; }
const char* mpt_GetSongName() { return "none"; }
int mpt_PlayerCall() { return -1; }
void mpt_MakeJumpToMs(int32_t) {}
uint8_t mpt_GetAUDF(uint8_t) { return 0; }
uint8_t mpt_GetAUDC(uint8_t) { return 0; }
uint8_t mpt_GetAUDCTL(uint8_t) { return 0; }
int mpt_GetFileInfoName(const char*, char*) { return -1; }
