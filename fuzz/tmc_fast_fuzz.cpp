// TMC songs of any content, loaded from memory and played for a short while: many inputs a
// second, beside tmc_fuzz, which plays each song file to its end.
#include "player_bytes_fuzz.h"
#include "player_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzPlayerBytes(data, size, kExtTmc);
  return 0;
}
