// A song: everything one song needs, the emulator's state of its chips, its player's state, the
// render loop's block and rate, and the generator that both draw on. Nothing of a song lives
// anywhere else, so any number of songs play at once, each on one thread at a time.
#pragma once
#include <cstdint>

#include "player_interface.h"
#include "song_random.h"

struct PokeyState;
struct SongFormat;

struct Song {
  // kFresh: a generator of the song's own, as a fresh process starts it (restarted with every
  // song bound to this object); kLibraryRand: the C library's rand(), draw by draw.
  explicit Song(RandomKind random_kind);
  ~Song();
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  SongRandom Random;
  PokeyState* Pokey = nullptr;
  // The bound player and its state of this song; null while none is bound.
  const PlayerInterface* Player = nullptr;
  void* PlayerState = nullptr;
  uint8_t Extension = kExtNone;
  const SongFormat* Format = nullptr;
  uint8_t EmulatedPokeys = 0;
  int32_t PlayerRate = 0;
  uint8_t SampleBuffer[kSampleBufferBytes] = {};
};

// Frees what a bound player holds (its song and its state) and unbinds it; safe when none is.
void UnbindPlayer(Song& song);
// Unbinds any player, then binds the player for the extension code with a state of its own and
// sets EmulatedPokeys; a fresh generator starts again. Returns false, changing nothing, for a
// code that is not ours.
bool BindPlayer(Song& song, uint8_t extension_code);

// The slots of the bound player, over the song's player state.
inline int player_LoadFile(Song& s, const char* path) {
  return s.Player->player_LoadFile(s.PlayerState, path);
}
inline void player_Free(Song& s) {
  s.Player->player_Free(s.PlayerState);
}
inline void player_Reset(Song& s) {
  s.Player->player_Reset(s.PlayerState);
}
inline int player_GetFPJ(const Song& s) {
  return s.Player->player_GetFPJ(s.PlayerState);
}
inline int player_GetRealSongLengthInMs(const Song& s) {
  return s.Player->player_GetRealSongLengthInMs(s.PlayerState);
}
inline const char* player_GetSongName(const Song& s) {
  return s.Player->player_GetSongName(s.PlayerState);
}
inline int player_PlayerCall(Song& s) {
  return s.Player->player_PlayerCall(s.PlayerState);
}
inline void player_MakeJumpToMs(Song& s, int32_t ms) {
  s.Player->player_MakeJumpToMs(s.PlayerState, ms);
}
inline uint8_t player_GetAUDF(const Song& s, uint8_t channel) {
  return s.Player->player_GetAUDF(s.PlayerState, channel);
}
inline uint8_t player_GetAUDC(const Song& s, uint8_t channel) {
  return s.Player->player_GetAUDC(s.PlayerState, channel);
}
inline uint8_t player_GetAUDCTL(const Song& s, uint8_t chip) {
  return s.Player->player_GetAUDCTL(s.PlayerState, chip);
}

// After a successful player_LoadFile: resets the song, sets PlayerRate, initialises the
// emulator with SampleBuffer and the mixer for EmulatedPokeys, and silences every register.
void StartRendering(Song& song);

// Renders one block into SampleBuffer; returns its size in bytes (0 once the song has ended).
int get_576_samples(Song& song);
// As get_576_samples, for a block of `frames` (1 to kBlockFrames): the emulator's output does
// not depend on where its blocks end, so blocks of any sizes give the same frames.
int RenderFrames(Song& song, int frames);

// The decode thread's seek, in its two steps (the thread flushes its output between them, so
// the old sound stops before the player walks to the target):
// the whole second at or before target_ms, the remainder taken towards zero;
int32_t SeekTargetMs(int32_t target_ms);
// moving the song there and restarting the block.
void SeekSong(Song& song, int32_t whole_second_ms);
