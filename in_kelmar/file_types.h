// File types are told by the name's extension alone, never by the contents.
#pragma once
#include <cstdint>

// 1 for ".tmc", 2 for ".tm8", 3 for ".mpt" (any case, after the last dot of the whole name);
// 0 for a null name, a name without a dot, or any other extension.
uint8_t CheckFileNameExt(const char* name);
