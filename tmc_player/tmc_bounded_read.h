// The one place where the TMC player reads module data, and the rules for bytes outside the
// module.
#pragma once
#include <cstdint>

// A run of module bytes: the block header, the song table, an instrument record or a pattern
// stream. Every read of module data goes through ReadModuleByte, which keeps it inside the
// array that holds the run (the block, EmptyInstrument or EmptyPattern). A byte outside that
// array reads as the run's past_end value, and these values are the rules for bad files:
// - song table and header: 0, so a line past the block is no end line and names pattern 0 (the
//   loader also stops the song table at the block end, so only the end test of the line after
//   the last one can reach past it);
// - instrument record: 0, the missing bytes read as those of EmptyInstrument;
// - pattern stream: 0xff, an empty-rows event, so a stream that runs out reads as empty rows
//   and a row never reads more than the block holds.
// Files that cannot hold a module at all are refused by the loader instead (ReadBlock): no
// marker, last address below the first, fewer bytes than the block declares, or a block too
// short for the header and address tables (0x1a0 bytes).
struct ModuleBytes {
  const uint8_t* base = nullptr;  // the array that holds the run
  int base_size = 0;              // bytes in base
  int start = 0;                  // position of the run's byte 0 within base; may lie outside
  uint8_t past_end = 0;           // what a byte outside base reads as
};
inline uint8_t ReadModuleByte(const ModuleBytes& run, int offset) {
  const int64_t at = static_cast<int64_t>(run.start) + offset;
  if (at < 0 || at >= run.base_size) return run.past_end;
  return run.base[at];
}
