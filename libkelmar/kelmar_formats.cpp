// The formats as the C interface gives them: one record per row of the engine's table, with the
// row's extensions joined into one string, so that a program reads the same formats the engine
// tells songs apart by.
#include <atomic>
#include <cstring>
#include <new>

#include "file_types.h"
#include "format_records.h"
#include "kelmar.h"
#include "song_formats.h"

namespace {

// Made without exceptions, which the browser's module is linked without.
struct FormatRecords {
  kelmar_format* formats = nullptr;
  char* text = nullptr;  // every record's extension list, each ended by its '\0'
};

void FreeRecords(FormatRecords* records) {
  if (records == nullptr) return;
  delete[] records->formats;
  delete[] records->text;
  delete records;
}

// Null without memory.
FormatRecords* MakeRecords() {
  const size_t count = SongFormatCount();
  size_t text_bytes = 0;
  ForEachExtension([&](const SongFormat&, const SongExtension& extension) {
    text_bytes += std::strlen(extension.name) + 1;  // the name and a space or the '\0'
  });
  auto* records = new (std::nothrow) FormatRecords;
  if (records == nullptr) return nullptr;
  records->formats = new (std::nothrow) kelmar_format[count];
  records->text = new (std::nothrow) char[text_bytes + count];
  if (records->formats == nullptr || records->text == nullptr) {
    FreeRecords(records);
    return nullptr;
  }
  char* at = records->text;
  for (size_t f = 0; f < count; ++f) {
    const SongFormat& row = SongFormats()[f];
    const char* const extensions = at;
    for (size_t i = 0; i < row.extension_count; ++i) {
      if (i > 0) *at++ = ' ';
      const size_t length = std::strlen(row.extensions[i].name);
      std::memcpy(at, row.extensions[i].name, length);
      at += length;
    }
    *at++ = '\0';
    records->formats[f] = {row.name,
                           row.label,
                           row.full_name,
                           extensions,
                           row.chips,
                           kVoicesPerChip * row.chips,
                           row.stores_title ? 1 : 0};
  }
  return records;
}

std::atomic<const FormatRecords*> made_records{nullptr};

// Made on first use and never freed, so that the records live as long as the library whatever
// runs at the process's exit. Null when there was no memory; a later call tries again. Threads
// that make them at once keep the first that was made.
const FormatRecords* Records() {
  const FormatRecords* records = made_records.load(std::memory_order_acquire);
  if (records != nullptr) return records;
  FormatRecords* made = MakeRecords();
  if (made == nullptr) return nullptr;
  if (made_records.compare_exchange_strong(records, made, std::memory_order_acq_rel)) return made;
  FreeRecords(made);
  return records;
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
