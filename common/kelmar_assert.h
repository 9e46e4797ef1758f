// Checked invariants. In Debug, sanitizer and fuzz builds (KELMAR_CHECKED) a broken invariant
// stops the process with the condition and its place; in Release the check compiles to nothing,
// so the engine's behaviour and speed there do not depend on it.
#pragma once

#ifdef KELMAR_CHECKED
#include <cstdio>
#include <cstdlib>
#define KELMAR_ASSERT(condition)                                                             \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
#else
#define KELMAR_ASSERT(condition) \
  do {                           \
  } while (0)
#endif
