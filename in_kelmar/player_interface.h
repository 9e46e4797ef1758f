// The player interface: eleven slots bound to one of the two players, and the render loop
// that interleaves player calls with the emulator.
#pragma once
#include <cstdint>

#include "audio_format.h"

constexpr int kFramesPerSecond = 50;  // the frame rate that player calls are counted against
// Twice the largest block, as the render loop has always held it.
constexpr int kSampleBufferBytes = 2 * kMaxBlockBytes;

// Extension codes of CheckFileNameExt.
constexpr uint8_t kExtNone = 0;
constexpr uint8_t kExtTmc = 1;
constexpr uint8_t kExtTm8 = 2;
constexpr uint8_t kExtMpt = 3;

extern int (*player_LoadFile)(const char* path);
extern void (*player_Free)();
extern void (*player_Reset)();
extern int (*player_GetFPJ)();
extern int (*player_GetRealSongLengthInMs)();
extern const char* (*player_GetSongName)();
extern int (*player_PlayerCall)();
extern void (*player_MakeJumpToMs)(int32_t ms);
extern uint8_t (*player_GetAUDF)(uint8_t channel);
extern uint8_t (*player_GetAUDC)(uint8_t channel);
extern uint8_t (*player_GetAUDCTL)(uint8_t chip);

extern uint8_t EmulatedPokeys;
extern int32_t PlayerRate;
extern uint8_t SampleBuffer[kSampleBufferBytes];

// Clears all eleven slots.
void UnbindPlayer();
// Binds the slots and EmulatedPokeys by extension code; returns false (changing nothing)
// for a code that is not ours.
bool BindPlayer(uint8_t extension_code);

// After a successful player_LoadFile: resets the song, sets PlayerRate, initialises the
// emulator with SampleBuffer and the mixer for EmulatedPokeys, and silences every register.
void StartRendering();

// Renders one block into SampleBuffer; returns its size in bytes (0 once the song has ended).
int get_576_samples();

// The decode thread's seek, in its two steps (the thread flushes its output between them, so
// the old sound stops before the player walks to the target):
// the whole second at or before target_ms, the remainder taken towards zero;
int32_t SeekTargetMs(int32_t target_ms);
// moving the song there and restarting the block.
void SeekSong(int32_t whole_second_ms);
