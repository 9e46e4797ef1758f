// MPT instruments from their source settings: the 48-byte record of the format.
//
//   env STEP...            16 envelope steps at most; missing ones repeat the last step's
//                          sound without its command. STEP = DV[/C[=V]][xN]: D the AUDC high
//                          nibble, V the volume (hex digits), C a command 1-15 with value V
//                          (the compiler puts the values into the 8 parameter slots), N a
//                          repeat count
//   arp O1 [O2 O3 O4]      note-offset table, one entry per frame; missing entries are 0
//   effect TYPE PARAM [delay FRAMES]   TYPE 0-7, PARAM 0-15, FRAMES a multiple of 4 up to 28
//   filter OFFSET          note offset of the filtering channel (parameter slot 0)
//   audctl VALUE           AUDCTL bits of the instrument
//   decay FRAMES           frames per volume step down after the envelope (0: hold)
//   table K                frequency table 0-3
//   base NOTE              the pitch that note number 1 plays (default: the table's)
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "instrument_blocks.h"
#include "mpt_freq_tables.h"

struct MptInstrument {
  int number = 0;
  int base_midi = 48;
  std::array<uint8_t, 48> record{};
};

MptInstrument BuildMptInstrument(const std::string& path, const InstrumentSource& source,
                                 const std::array<MptFreqTable, 4>& tables);
