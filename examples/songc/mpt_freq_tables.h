// MPT frequency tables, written into the song: 64 AUDF values each, note 1 at a given pitch.
//
//   freq K pure NOTE     pure tones (distortion A) at the 64 kHz base clock
//   freq K buzz NOTE     the buzzing 4-bit polynomial (distortion C) at 64 kHz: only dividers
//                        whose channel period is prime to 15 give the whole pattern, and so
//                        a steady pitch one fifteenth of the event rate
//   freq K raw NOTE V... 64 values as written; NOTE only names note 1 for the rows
//
// Entry n holds the divider for the pitch NOTE + (n - 1) semitones, equal-tempered with
// A-4 = 440 Hz, for the emulated machine clock of 1773447 Hz (64 kHz base: clock / 28).
#pragma once
#include <array>
#include <cstdint>

#include "source_text.h"

struct MptFreqTable {
  bool defined = false;
  int base_midi = 48;
  std::array<uint8_t, 64> values{};
};

std::array<MptFreqTable, 4> ReadMptFreqTables(const SourceFile& file);

// The nearest divider for a pitch; for buzz only dividers with AUDF + 1 prime to 15.
uint8_t PureDivider(double hz);
uint8_t BuzzDivider(double hz);
