// TMC player: songs of the theta music composer for two POKEY chips (extensions tmc, tm8).
// Each song is a state of its own, made by tmc_NewState and used through the free functions
// below; states share nothing, so any number of songs play at once, each from one thread at a
// time.
#pragma once
#include <cstdint>

struct TmcState;
struct SongRandom;

// A state with no module loaded, drawing its random numbers from `random`, which the caller
// owns and keeps alive as long as the state; null when random is null or memory runs out.
TmcState* tmc_NewState(SongRandom* random);
// Frees the state and the module it holds, if any; a null state does nothing.
void tmc_DeleteState(TmcState* state);

int tmc_LoadFile(TmcState& s, const char* path);
void tmc_Free(TmcState& s);
void tmc_Reset(TmcState& s);
int tmc_GetFPJ(const TmcState& s);
int tmc_GetRealSongLengthInMs(const TmcState& s);
const char* tmc_GetSongName(const TmcState& s);
int tmc_PlayerCall(TmcState& s);
void tmc_MakeJumpToMs(TmcState& s, int32_t ms);
uint8_t tmc_GetAUDF(const TmcState& s, uint8_t channel);
uint8_t tmc_GetAUDC(const TmcState& s, uint8_t channel);
uint8_t tmc_GetAUDCTL(const TmcState& s, uint8_t chip);

// Title of a file that is not loaded; title must hold at least 30 bytes. Touches no state.
int tmc_GetFileInfoName(const char* path, char* title);
int tmc_GetRealSongLength(const TmcState& s);
void tmc_MakeJump(TmcState& s);
