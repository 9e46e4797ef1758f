// The formats as the C interface gives them: one record per row of the engine's table, with the
// row's extensions joined into one string, so that a program reads the same formats the engine
// tells songs apart by.
#include <new>
#include <string>
#include <vector>

#include "file_types.h"
#include "format_records.h"
#include "kelmar.h"
#include "song_formats.h"

namespace {

struct FormatRecords {
  std::vector<std::string> extensions;  // each record's list, kept where its pointer points
  std::vector<kelmar_format> formats;
};

FormatRecords* MakeRecords() {
  auto* records = new FormatRecords;
  const size_t count = SongFormatCount();
  records->extensions.resize(count);
  records->formats.resize(count);
  for (size_t f = 0; f < count; ++f) {
    const SongFormat& row = SongFormats()[f];
    std::string& extensions = records->extensions[f];
    for (size_t i = 0; i < row.extension_count; ++i) {
      if (i > 0) extensions += ' ';
      extensions += row.extensions[i].name;
    }
    records->formats[f] = {row.name,
                           row.label,
                           row.full_name,
                           extensions.c_str(),
                           row.chips,
                           kVoicesPerChip * row.chips,
                           row.stores_title ? 1 : 0};
  }
  return records;
}

// Never freed: the records live as long as the library, whatever runs at the process's exit.
// Null when there was no memory; a later call tries again.
const FormatRecords* Records() {
  try {
    static const FormatRecords* const records = MakeRecords();
    return records;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

const kelmar_format* FormatRecord(const SongFormat* format) {
  const FormatRecords* records = Records();
  if (format == nullptr || records == nullptr) return nullptr;
  return &records->formats[static_cast<size_t>(format - SongFormats())];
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
