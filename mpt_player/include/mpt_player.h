// MPT player: songs of the music protracker for one POKEY chip (extension mpt).
// One song at a time, held in the player's own global state.
#pragma once
#include <cstdint>

int mpt_LoadFile(const char* path);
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

// The format stores no title: this leaves title as it is and returns 0.
int mpt_GetFileInfoName(const char* path, char* title);
