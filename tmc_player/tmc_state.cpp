// Making and freeing a song's player state.
#include "tmc_state.h"

#include <new>

#include "tmc_player.h"

TmcState* tmc_NewState(SongRandom* random) {
  if (random == nullptr) return nullptr;
  TmcState* const state = new (std::nothrow) TmcState;
  if (state != nullptr) state->Random = random;
  return state;
}

// TmcState declares no destructor, so tmc_Free must release the module block first. The generator
// is left to its owner.
void tmc_DeleteState(TmcState* state) {
  if (state == nullptr) return;
  tmc_Free(*state);
  delete state;
}
