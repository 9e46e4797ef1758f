// TMC instruments from their source settings: the 80-byte record of the format.
//
//   env STEP...               21 envelope steps at most; missing ones repeat the last step's
//                             sound without its command. STEP = DPS[*][/C=V][xN]: D the AUDC
//                             high nibble, P the primary and S the secondary volume (hex
//                             digits), '*' the alternate AUDCTL, C a frequency command 1-7
//                             with value V, N a repeat count
//   arp OFFSET... [speed N] [back]   transpose table, up to 8 note offsets, N calls each
//   effect TYPE PARAM [delay N] [tempo N]   TYPE 0-7 or its name, PARAM -15 to 15
//   filter OFFSET             note offset of the filtering channel
//   audctl VALUE [alt VALUE]  AUDCTL bits, and the alternate value for '*' steps
//   decay PRIMARY [SECONDARY] sustain calls per volume step down (0: hold)
//   table N                   FreqTable sub-table 0-3
//   base NOTE                 the pitch that note number 1 plays (default C-3), so that
//                             pattern rows name real pitches for joined or buzzing sounds
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "instrument_blocks.h"

struct TmcInstrument {
  int number = 0;
  int base_midi = 48;  // C-3
  std::array<uint8_t, 80> record{};
};

TmcInstrument BuildTmcInstrument(const std::string& path, const InstrumentSource& source);
