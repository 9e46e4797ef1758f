// POKEY emulator: one or two chips, driven by register writes, rendering 16-bit PCM.
// All state is global (one instance); pokey/pokey_state.h, private to the emulator and its
// tests, holds its layout.
#pragma once
#include <cstdint>

constexpr int32_t kMachineCyclesPerSecond = 1773447;

// Output mixers selectable through SetExternalBuffer.
constexpr uint8_t kMixStereo = 0;     // chip 0 left, chip 1 right
constexpr uint8_t kMixMono = 1;       // chip 0 alone
constexpr uint8_t kMixMonoMixed = 2;  // both chips halved and added

// Results of EmulatePokeys.
constexpr uint8_t kPlayerCallDue = 1;  // the player timer expired
constexpr uint8_t kBufferFull =
    2;  // a sample is due and the buffer already holds BufferSize frames

void InitPokey(uint32_t sample_rate, uint8_t chips);
void DonePokey();
void SoundFC(uint8_t channel, uint8_t audf, uint8_t audc);
void SetAUDCTL(uint8_t chip, uint8_t value);
void SetCyclesCounter(int32_t cycles);

void SetExternalBuffer(uint8_t* buffer, uint16_t frames, uint8_t mode);
void SetBufferCounter(uint16_t frames);
uint16_t GetBufferCounter();

uint8_t EmulatePokeys();
