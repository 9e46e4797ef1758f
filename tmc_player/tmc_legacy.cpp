// The former process-wide interface, each call on the one shared state.
#include "tmc_legacy.h"

#include "song_random.h"
#include "tmc_load_bytes.h"
#include "tmc_state.h"

// The state keeps only a pointer to the generator, so the generator is also static and is made
// first.
TmcState& LegacyTmc() {
  // Made on first use, so that no order of static initialisation reaches it unmade.
  static SongRandom random = MakeSongRandom(RandomKind::kLibraryRand);
  static TmcState state{.Random = &random};
  return state;
}

// The extra TmcState argument selects the overload that does the work, so these wrappers do not
// call themselves. A second load returns -1 until tmc_Free has dropped the first module.
int tmc_LoadFile(const char* path) {
  return tmc_LoadFile(LegacyTmc(), path);
}
int tmc_LoadBytes(const uint8_t* data, size_t size) {
  return tmc_LoadBytes(LegacyTmc(), data, size);
}
void tmc_Free() {
  tmc_Free(LegacyTmc());
}
void tmc_Reset() {
  tmc_Reset(LegacyTmc());
}
int tmc_GetFPJ() {
  return tmc_GetFPJ(LegacyTmc());
}
int tmc_GetRealSongLengthInMs() {
  return tmc_GetRealSongLengthInMs(LegacyTmc());
}
// The pointer leads into the shared state, so a later load or tmc_Free changes the text behind it.
const char* tmc_GetSongName() {
  return tmc_GetSongName(LegacyTmc());
}
int tmc_PlayerCall() {
  return tmc_PlayerCall(LegacyTmc());
}
void tmc_MakeJumpToMs(int32_t ms) {
  tmc_MakeJumpToMs(LegacyTmc(), ms);
}
uint8_t tmc_GetAUDF(uint8_t channel) {
  return tmc_GetAUDF(LegacyTmc(), channel);
}
uint8_t tmc_GetAUDC(uint8_t channel) {
  return tmc_GetAUDC(LegacyTmc(), channel);
}
uint8_t tmc_GetAUDCTL(uint8_t chip) {
  return tmc_GetAUDCTL(LegacyTmc(), chip);
}
int tmc_GetRealSongLength() {
  return tmc_GetRealSongLength(LegacyTmc());
}
void tmc_MakeJump() {
  tmc_MakeJump(LegacyTmc());
}
