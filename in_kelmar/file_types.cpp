/*
 * Turns a file name into an extension code by searching the format table.
 */
#include "file_types.h"

#include <strings.h>

#include "song_formats.h"

uint8_t CheckFileNameExt(const char* name) {
  if (name == nullptr) return kExtNone;
  const char* dot = nullptr;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '.') dot = p;
  }
  if (dot == nullptr) return kExtNone;
  uint8_t code = kExtNone;
  ForEachExtension([&](const SongFormat&, const SongExtension& extension) {
    // The callback cannot stop the walk, so this test keeps the first match.
    if (code == kExtNone && strcasecmp(dot + 1, extension.name) == 0) code = extension.code;
  });
  return code;
}
