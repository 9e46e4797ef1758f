// The formats as the C interface gives them: one record per row of the engine's table, with the
// row's extensions joined into one string, so that a program reads the same formats the engine
// tells songs apart by.
#include <cstring>

#include "file_types.h"
#include "format_records.h"
#include "kelmar.h"
#include "kelmar_assert.h"
#include "song_formats.h"

namespace {

// Room for a row's extensions, each with a space or the final '\0'.
constexpr size_t kExtensionNameRoom = 8;
constexpr size_t kMostFormats = 8;
constexpr size_t kExtensionTextRoom =
    kExtensionNameRoom * (sizeof(SongFormat::extensions) / sizeof(SongExtension));

struct FormatRecords {
  kelmar_format formats[kMostFormats];
  char extensions[kMostFormats][kExtensionTextRoom];
};

FormatRecords MakeRecords() {
  FormatRecords records = {};
  KELMAR_ASSERT(SongFormatCount() <= kMostFormats);
  for (size_t f = 0; f < SongFormatCount(); ++f) {
    const SongFormat& row = SongFormats()[f];
    char* at = records.extensions[f];
    for (size_t i = 0; i < row.extension_count; ++i) {
      if (i > 0) *at++ = ' ';
      const size_t length = std::strlen(row.extensions[i].name);
      KELMAR_ASSERT(length < kExtensionNameRoom);
      std::memcpy(at, row.extensions[i].name, length);
      at += length;
    }
    *at = '\0';
    records.formats[f] = {row.name,
                          row.label,
                          row.full_name,
                          records.extensions[f],
                          row.chips,
                          kVoicesPerChip * row.chips,
                          row.stores_title ? 1 : 0};
  }
  return records;
}

// Made on first use, once however many threads ask at the same time, and kept for the
// library's life; nothing of it is allocated, so asking never fails.
const FormatRecords& Records() {
  static const FormatRecords records = MakeRecords();
  return records;
}

}  // namespace

const kelmar_format* FormatRecord(const SongFormat* format) {
  if (format == nullptr) return nullptr;
  return &Records().formats[static_cast<size_t>(format - SongFormats())];
}

extern "C" {

int kelmar_format_count(void) {
  return static_cast<int>(SongFormatCount());
}

const kelmar_format* kelmar_format_at(int index) {
  if (index < 0 || index >= kelmar_format_count()) return nullptr;
  return FormatRecord(&SongFormats()[index]);
}

const kelmar_format* kelmar_file_name_format(const char* file_name) {
  return FormatRecord(FormatOfExtension(CheckFileNameExt(file_name)));
}

}  // extern "C"
