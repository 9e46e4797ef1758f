// Making and ending a song's state.
#include "mpt_state.h"

#include <new>

MptState* mpt_NewState(SongRandom* random) {
  return new (std::nothrow) MptState(random);
}

void mpt_DeleteState(MptState* state) {
  if (state == nullptr) return;
  mpt_Free(*state);
  delete state;
}
