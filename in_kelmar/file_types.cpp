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
  for (size_t f = 0; f < SongFormatCount(); ++f) {
    const SongFormat& format = SongFormats()[f];
    for (size_t i = 0; i < format.extension_count; ++i) {
      if (strcasecmp(dot + 1, format.extensions[i].name) == 0) return format.extensions[i].code;
    }
  }
  return kExtNone;
}
