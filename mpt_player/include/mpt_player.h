// MPT player: songs of the music protracker for one POKEY chip (extension mpt).
// Each song lives in a state of its own, made by mpt_NewState; the player's operations work on
// the state they are given and touch nothing else, so any number of songs play at once, each
// state used by one thread at a time.
#pragma once
#include <cstdint>

struct MptState;
struct SongRandom;  // song_random.h

// A state without song, as playback starts. The random instrument command draws from random,
// the song's generator, which the caller keeps alive as long as the state (it is not owned).
// nullptr when there is no memory for it.
MptState* mpt_NewState(SongRandom* random);
// Frees the state and the song it still holds. Does nothing for nullptr.
void mpt_DeleteState(MptState* state);

int mpt_LoadFile(MptState& s, const char* path);
void mpt_Free(MptState& s);
void mpt_Reset(MptState& s);
int mpt_GetFPJ(const MptState& s);
int mpt_GetRealSongLengthInMs(const MptState& s);
// Whether the song reaches an end marker, found by the length walk at load; a song without one
// repeats for ever, its length being one pass through all 256 positions.
bool mpt_SongEnds(const MptState& s);
const char* mpt_GetSongName(const MptState& s);
int mpt_PlayerCall(MptState& s);
void mpt_MakeJumpToMs(MptState& s, int32_t ms);
uint8_t mpt_GetAUDF(const MptState& s, uint8_t channel);
uint8_t mpt_GetAUDC(const MptState& s, uint8_t channel);
uint8_t mpt_GetAUDCTL(const MptState& s, uint8_t chip);

// The format stores no title: this leaves title as it is and returns 0. Needs no state, since
// the file is not loaded.
int mpt_GetFileInfoName(const char* path, char* title);
