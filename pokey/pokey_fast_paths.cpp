/*
 * Stores a state's choice of fast paths, dropping undefined bits.
 */
#include "pokey_fast_paths.h"

#include "pokey_state.h"

void SetFastPaths(PokeyState& pokey, uint32_t paths) {
  pokey.FastPaths = paths & kAllFastPaths;
}
