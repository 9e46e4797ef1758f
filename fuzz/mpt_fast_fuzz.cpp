// MPT songs of any content, loaded from memory and played for a short while: many inputs a
// second, beside mpt_fuzz, which plays each song file much longer.
#include "player_bytes_fuzz.h"
#include "player_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzPlayerBytes(data, size, kExtMpt);
  return 0;
}
