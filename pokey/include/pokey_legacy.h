// TRANSITIONAL, to be removed once the render loop and its tests hold states of their own: the
// emulator's former calls, over one process-wide PokeyState whose generator draws on the C
// library's rand() at every draw, as the emulator always did.
#pragma once
#include <cstdint>

#include "pokey.h"

// The process-wide state behind the calls below, for white-box tests.
PokeyState& LegacyPokey();

void InitPokey(uint32_t sample_rate, uint8_t chips);
void DonePokey();
void SoundFC(uint8_t channel, uint8_t audf, uint8_t audc);
void SetAUDCTL(uint8_t chip, uint8_t value);
void SetCyclesCounter(int32_t cycles);

void SetExternalBuffer(uint8_t* buffer, uint16_t frames, uint8_t mode);
void SetBufferCounter(uint16_t frames);
uint16_t GetBufferCounter();

uint8_t EmulatePokeys();
