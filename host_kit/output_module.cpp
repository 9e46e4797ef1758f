/*
 * Keeps the outcome of the latest open in one atomic: a negative latency means failed, zero or
 * more opened.
 */
#include "output_module.h"

#include <atomic>

namespace {

std::atomic<OutputOpen> LastOpen{OutputOpen::kNotAsked};

}  // namespace

OutputOpen LastOutputOpen() {
  return LastOpen;
}

void ForgetOutputOpen() {
  LastOpen = OutputOpen::kNotAsked;
}

int NoteOutputOpen(int latency_ms) {
  LastOpen = latency_ms < 0 ? OutputOpen::kFailed : OutputOpen::kOpened;
  return latency_ms;
}
