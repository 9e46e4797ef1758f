// The player interface: eleven slots bound to one of the two players, each over the state of
// the song it plays, and the render loop that interleaves player calls with the emulator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio_format.h"

struct SongRandom;

constexpr int kFramesPerSecond = 50;  // the frame rate that player calls are counted against
// Twice the largest block, as the render loop has always held it.
constexpr int kSampleBufferBytes = 2 * kMaxBlockBytes;

// Extension codes of CheckFileNameExt.
constexpr uint8_t kExtNone = 0;
constexpr uint8_t kExtTmc = 1;
constexpr uint8_t kExtTm8 = 2;
constexpr uint8_t kExtMpt = 3;

// One player's operations. `state` is the player's state of one song, made by
// player_NewState with the song's generator and freed (with any loaded song) by
// player_DeleteState.
struct PlayerInterface {
  void* (*player_NewState)(SongRandom* random);
  void (*player_DeleteState)(void* state);
  int (*player_LoadFile)(void* state, const char* path);
  void (*player_Free)(void* state);
  void (*player_Reset)(void* state);
  int (*player_GetFPJ)(const void* state);
  int (*player_GetRealSongLengthInMs)(const void* state);
  const char* (*player_GetSongName)(const void* state);
  int (*player_PlayerCall)(void* state);
  void (*player_MakeJumpToMs)(void* state, int32_t ms);
  uint8_t (*player_GetAUDF)(const void* state, uint8_t channel);
  uint8_t (*player_GetAUDC)(const void* state, uint8_t channel);
  uint8_t (*player_GetAUDCTL)(const void* state, uint8_t chip);
  // Loads the song that a file of these bytes named `name` holds, as player_LoadFile does.
  int (*player_LoadBytes)(void* state, const uint8_t* data, size_t size, const char* name);
  // Whether the loaded song reaches an end by itself (a TMC song always does; an MPT song only
  // at an end marker), as the length dry run found.
  bool (*player_SongEnds)(const void* state);
};

// The two players' slots; song_formats.h binds them to their formats.
extern const PlayerInterface kTmcPlayer;
extern const PlayerInterface kMptPlayer;
