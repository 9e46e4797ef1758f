/*
 * Turns a file name into its extension code by comparing the text from its last dot with a fixed
 * table.
 */
#include "file_types.h"

#include <strings.h>

#include "player_interface.h"

uint8_t CheckFileNameExt(const char* name) {
  if (name == nullptr) return kExtNone;
  const char* dot = nullptr;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '.') dot = p;
  }
  if (dot == nullptr) return kExtNone;
  // The order matters: index plus 1 is the code, so ".mpt" at index 2 gives kExtMpt, 3.
  static const char* const kExtensions[] = {".tmc", ".tm8", ".mpt"};
  for (uint8_t i = 0; i < 3; ++i) {
    if (strcasecmp(dot, kExtensions[i]) == 0) return static_cast<uint8_t>(i + 1);
  }
  return kExtNone;
}
