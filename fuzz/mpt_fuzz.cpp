// MPT songs of any content, loaded and played through the player interface.
#include "player_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzPlayerFile(data, size, ".mpt");
  return 0;
}
