// The song formats the player reads, one record each. Everything that tells formats apart reads
// this table: the file types by extension, the player slots, the chips and voices of a song, the
// record's extension list and its About text, the titles of files that are not playing. A third
// format is a folder of its own, one row here and its type finder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "player_interface.h"

struct SongExtension {
  const char* name;  // lowercase, without the dot
  uint8_t code;      // CheckFileNameExt's code
};

struct SongFormat {
  const char* name;         // "tmc", "mpt": the format as info and the library name it
  const char* label;        // "TMC", "MPT": the format in words for people
  const char* full_name;    // "Theta Music Composer": the label spelt out, for codec tags
  const char* description;  // the record's description of its files
  const char* not_a_song;   // a file the loader refuses, in words: "not a TMC song"
  SongExtension extensions[2];
  size_t extension_count;
  uint8_t chips;      // POKEY chips a song drives, one output channel each
  bool stores_title;  // the file holds the song's name; otherwise the title is the file's path
  const PlayerInterface* player;
  // The title of a file that is not loaded, into a buffer of at least 30 bytes; below 0 when the
  // file cannot be read. A format that stores no title leaves the buffer as it is.
  int (*GetFileInfoName)(const char* path, char* title);
};

// Every format, in the order of the record's extension list.
const SongFormat* SongFormats();
size_t SongFormatCount();

// Calls visit(format, extension) for every extension of every format, in the table's order.
template <typename Visit>
void ForEachExtension(Visit visit) {
  for (size_t f = 0; f < SongFormatCount(); ++f) {
    const SongFormat& format = SongFormats()[f];
    for (size_t i = 0; i < format.extension_count; ++i) visit(format, format.extensions[i]);
  }
}

// The format of an extension code, or null for kExtNone and any code that is not ours.
const SongFormat* FormatOfExtension(uint8_t extension_code);

// One voice per chip channel: L1-L4 on the left chip, R1-R4 on the right for two chips.
constexpr int kVoicesPerChip = 4;
