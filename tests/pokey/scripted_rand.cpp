#include "scripted_rand.h"

#include <cstddef>

namespace {
std::vector<int> script;
size_t next_value = 0;
int draws = 0;
}  // namespace

void ScriptRand(std::vector<int> values) {
  script = std::move(values);
  next_value = 0;
  draws = 0;
}

int RandDraws() {
  return draws;
}

// Takes the place of the C library's generator in the test executable.
extern "C" int rand() {
  ++draws;
  return next_value < script.size() ? script[next_value++] : 0;
}
