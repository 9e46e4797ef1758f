// The TMC player's rules for bytes outside the module. Every read of module data goes through
// ReadBounded (bounded_bytes.h) on a run made over the array that holds it (the block,
// TMCEmptyInstrument or TMCEmptyPattern). A run's offset 0 may lie before the block or behind it:
// the run then reads the block bytes that its offsets reach, and its stand-in byte elsewhere. The
// stand-in bytes are the rules for bad files:
// - song table and header: 0, so a line past the block is no end line and names pattern 0 (the
//   loader also stops the song table at the block end, so only the end test of the line after
//   the last one can reach past it);
// - instrument record: 0, the missing bytes read as those of TMCEmptyInstrument;
// - pattern stream: 0xff, an empty-rows event, so a stream that runs out reads as empty rows
//   and a row never reads more than the block holds.
// Files that cannot hold a module at all are refused by the loader instead (ReadBlock): no
// marker, last address below the first, fewer bytes than the block declares, or a block too
// short for the header and address tables (0x1a0 bytes).
#pragma once
#include <cstdint>

#include "bounded_bytes.h"

constexpr uint8_t kTmcTableStandIn = 0x00;
constexpr uint8_t kTmcInstrumentStandIn = 0x00;
constexpr uint8_t kTmcPatternStandIn = 0xff;
