// A file's bytes held in memory, read in order as the loaders read a file: EOF past their end,
// as the file would give it, so loading from a file and from its bytes take the same steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ByteCursor {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  int Next() { return at < size ? data[at++] : EOF; }
};
