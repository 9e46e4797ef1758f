// The table of formats.
#include "song_formats.h"

#include "mpt_player.h"
#include "tmc_player.h"

namespace {

constexpr SongFormat kFormats[] = {
    {"tmc",
     "TMC",
     "theta music composer file",
     {{"tmc", kExtTmc}, {"tm8", kExtTm8}},
     2,
     2,
     true,
     &kTmcPlayer,
     tmc_GetFileInfoName},
    {"mpt",
     "MPT",
     "music protracker file",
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
  for (const SongFormat& format : kFormats) {
    for (size_t i = 0; i < format.extension_count; ++i) {
      if (format.extensions[i].code == extension_code) return &format;
    }
  }
  return nullptr;
}
