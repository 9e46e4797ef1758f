#include "mpt_legacy.h"

#include "mpt_load_bytes.h"
#include "mpt_state.h"

namespace {

// Each draw is one rand() call, so this state's songs sound as the player always has. Both are
// set up before any code runs, so a call needs no check that they are.
constinit SongRandom legacy_random{RandomKind::kLibraryRand};
constinit MptState legacy_state(&legacy_random);

}  // namespace

MptState& LegacyMpt() {
  return legacy_state;
}

int mpt_LoadFile(const char* path) {
  return mpt_LoadFile(LegacyMpt(), path);
}
int mpt_LoadBytes(const uint8_t* data, size_t size, const char* name) {
  return mpt_LoadBytes(LegacyMpt(), data, size, name);
}
void mpt_Free() {
  mpt_Free(LegacyMpt());
}
void mpt_Reset() {
  mpt_Reset(LegacyMpt());
}
int mpt_GetFPJ() {
  return mpt_GetFPJ(LegacyMpt());
}
int mpt_GetRealSongLengthInMs() {
  return mpt_GetRealSongLengthInMs(LegacyMpt());
}
const char* mpt_GetSongName() {
  return mpt_GetSongName(LegacyMpt());
}
int mpt_PlayerCall() {
  return mpt_PlayerCall(LegacyMpt());
}
void mpt_MakeJumpToMs(int32_t ms) {
  mpt_MakeJumpToMs(LegacyMpt(), ms);
}
uint8_t mpt_GetAUDF(uint8_t channel) {
  return mpt_GetAUDF(LegacyMpt(), channel);
}
uint8_t mpt_GetAUDC(uint8_t channel) {
  return mpt_GetAUDC(LegacyMpt(), channel);
}
uint8_t mpt_GetAUDCTL(uint8_t chip) {
  return mpt_GetAUDCTL(LegacyMpt(), chip);
}
