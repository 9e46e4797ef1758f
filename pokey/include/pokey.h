// POKEY emulator: one or two chips, driven by register writes, rendering 16-bit PCM.
// Each PokeyState is one emulator, created and destroyed by its caller; its layout is the
// emulator's own (pokey/pokey_state.h). A state draws its noise from the song's generator
// (common/song_random.h) and touches nothing outside itself, its generator and the caller's
// buffer, so any number of states may run at once in any threads, each used by one thread at
// a time.
#pragma once
#include <cstdint>

struct PokeyState;
struct SongRandom;

constexpr int32_t kMachineCyclesPerSecond = 1773447;

// Output mixers selectable through SetExternalBuffer.
constexpr uint8_t kMixStereo = 0;     // chip 0 left, chip 1 right
constexpr uint8_t kMixMono = 1;       // chip 0 alone
constexpr uint8_t kMixMonoMixed = 2;  // both chips halved and added

// Results of EmulatePokeys.
constexpr uint8_t kPlayerCallDue = 1;  // the player timer expired
constexpr uint8_t kBufferFull =
    2;  // a sample is due and the buffer already holds BufferSize frames

// A state as a fresh process had it before its first InitPokey, drawing on `random` (not
// owned; it must outlive the state). Null when out of memory.
PokeyState* NewPokeyState(SongRandom* random);
void DeletePokeyState(PokeyState* pokey);

void InitPokey(PokeyState& pokey, uint32_t sample_rate, uint8_t chips);
void DonePokey(PokeyState& pokey);
void SoundFC(PokeyState& pokey, uint8_t channel, uint8_t audf, uint8_t audc);
void SetAUDCTL(PokeyState& pokey, uint8_t chip, uint8_t value);
void SetCyclesCounter(PokeyState& pokey, int32_t cycles);
// The player timer's cycles still to run: what a call that ended with a full buffer left.
int32_t GetCyclesCounter(const PokeyState& pokey);

void SetExternalBuffer(PokeyState& pokey, uint8_t* buffer, uint16_t frames, uint8_t mode);
void SetBufferCounter(PokeyState& pokey, uint16_t frames);
// The buffer's size in frames, keeping its place, its counter and the mixer.
void SetBufferFrames(PokeyState& pokey, uint16_t frames);
uint16_t GetBufferCounter(const PokeyState& pokey);

// Each channel's own level beside the mix: with `levels` not null, every frame that a call of
// EmulatePokeys writes into the buffer at index i also writes the level of channel c (0 to
// 4 * chips - 1) at that sample into levels[i * 4 * chips + c], for the mixers kMixStereo,
// kMixMono and kMixMonoMixed (with one chip, kMixMono alone; in the browser's build, two chips
// in kMixStereo alone). The levels add up, modulo 2^32,
// to the chips' sums that the mixers convert (ChipSample), so the mix of any set of channels is
// exact. Null (the default, kept by InitPokey) writes the mix alone.
void SetChannelLevels(PokeyState& pokey, uint32_t* levels);

// A chip's summed level (its channels' levels added up) as the signed 16-bit sample the mixers
// write: a chip at rest is -32768.
inline int16_t ChipSample(uint32_t sum) {
  return static_cast<int16_t>(static_cast<uint16_t>((sum - 0x80000000u) >> 16));
}

uint8_t EmulatePokeys(PokeyState& pokey);
