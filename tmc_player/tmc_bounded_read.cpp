// The one place where the TMC player reads module data; the rules for bytes outside the
// module are described with ModuleBytes in tmc_state.h.
#include "tmc_state.h"

uint8_t ReadModuleByte(const ModuleBytes& run, int offset) {
  const int64_t at = static_cast<int64_t>(run.start) + offset;
  if (at < 0 || at >= run.base_size) return run.past_end;
  return run.base[at];
}
