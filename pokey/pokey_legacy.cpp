// The process-wide state behind the former calls (see pokey_legacy.h).
#include "pokey_legacy.h"

#include "pokey_state.h"
#include "song_random.h"

namespace {
// Constant-initialised, so that calls from other objects' constructors find them ready.
constinit SongRandom LibraryRandom{RandomKind::kLibraryRand};
constinit PokeyState Legacy{&LibraryRandom};
}  // namespace

PokeyState& LegacyPokey() {
  return Legacy;
}

void InitPokey(uint32_t sample_rate, uint8_t chips) {
  InitPokey(Legacy, sample_rate, chips);
}

void DonePokey() {
  DonePokey(Legacy);
}

void SoundFC(uint8_t channel, uint8_t audf, uint8_t audc) {
  SoundFC(Legacy, channel, audf, audc);
}

void SetAUDCTL(uint8_t chip, uint8_t value) {
  SetAUDCTL(Legacy, chip, value);
}

void SetCyclesCounter(int32_t cycles) {
  SetCyclesCounter(Legacy, cycles);
}

void SetExternalBuffer(uint8_t* buffer, uint16_t frames, uint8_t mode) {
  SetExternalBuffer(Legacy, buffer, frames, mode);
}

void SetBufferCounter(uint16_t frames) {
  SetBufferCounter(Legacy, frames);
}

uint16_t GetBufferCounter() {
  return GetBufferCounter(Legacy);
}

uint8_t EmulatePokeys() {
  return EmulatePokeys(Legacy);
}
