// The table of formats.
#include "song_formats.h"

#include "mpt_player.h"
#include "tmc_player.h"

namespace {

// Holds one constant row per song format and finds rows by extension code. Callers get pointers
// into this array, and FormatRecord subtracts its start from such a pointer to get the row's
// index.
constexpr SongFormat kFormats[] = {
    {"tmc",
     "TMC",
     "Theta Music Composer",
     "theta music composer file",
     "not a TMC song",
     {{"tmc", kExtTmc}, {"tm8", kExtTm8}},
     2,
     2,
     true,
     &kTmcPlayer,
     tmc_GetFileInfoName},
    {"mpt",
     "MPT",
     "Music Protracker",
     "music protracker file",
     "not an MPT song",
     {{"mpt", kExtMpt}},
     1,
     1,
     false,
     &kMptPlayer,
     mpt_GetFileInfoName},
};

}  // namespace

const SongFormat* SongFormats() {
  return kFormats;
}

size_t SongFormatCount() {
  return sizeof kFormats / sizeof kFormats[0];
}

const SongFormat* FormatOfExtension(uint8_t extension_code) {
  const SongFormat* found = nullptr;
  ForEachExtension([&](const SongFormat& format, const SongExtension& extension) {
    // The walk cannot stop early, so the null check keeps the first match; an unlisted code leaves
    // null.
    if (extension.code == extension_code && found == nullptr) found = &format;
  });
  return found;
}
