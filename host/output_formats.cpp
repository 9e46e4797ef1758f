/*
 * Answers every question about output formats from one constant table: lookup by name or
 * extension, lists of names, and the container a length needs. The lookups return pointers into
 * that table, which stay valid for the whole run and are never freed, or null when nothing
 * matches.
 */
#include "output_formats.h"

#include <sndfile.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

// A FLAC stream's header counts its frames in 36 bits.
constexpr int64_t kFlacMaxFrames = (int64_t{1} << 36) - 1;

// A frame limit of -1 means none, as ChooseContainer tests only limits from 0 up. The row order is
// the order in which names are listed.
constexpr OutputFormat kFormats[] = {
    {"wav", "WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, 0, -1, "any build"},
    {"flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false, 0, kFlacMaxFrames,
     "libFLAC (libsndfile 1.0.18 or later)"},
    {"ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true, 0, -1,
     "libvorbis (libsndfile 1.0.18 or later)"},
    {"opus", "Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, true, 48000, -1,
     "libopus (libsndfile 1.0.29 or later)"},
    {"mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true, 0, -1,
     "LAME and mpg123 (libsndfile 1.1.0 or later)"},
};

}  // namespace

const OutputFormat* FormatByName(const std::string& name) {
  for (const OutputFormat& format : kFormats) {
    if (name == format.name) return &format;
  }
  return nullptr;
}

const OutputFormat* FormatByPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a folder: "my.songs/out" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return nullptr;
  const char* extension = path.c_str() + dot + 1;
  for (const OutputFormat& format : kFormats) {
    if (strcasecmp(extension, format.name) == 0) return &format;
  }
  if (strcasecmp(extension, "oga") == 0) return FormatByName("ogg");
  return nullptr;
}

std::vector<std::string> FormatNameList() {
  std::vector<std::string> names;
  for (const OutputFormat& format : kFormats) names.emplace_back(format.name);
  return names;
}

std::string FormatNames() {
  std::string names;
  for (const OutputFormat& format : kFormats) {
    if (!names.empty()) names += ", ";
    names += format.name;
  }
  return names;
}

// libsndfile's scale runs the other way, 0 for the best quality and 1 for the smallest file:
// quality 10 gives 0.0, 7.5 gives 0.25 and 0 gives 1.0.
double CompressionLevel(double quality) {
  return 1.0 - std::clamp(quality, kMinQuality, kMaxQuality) / kMaxQuality;
}

Container ChooseContainer(const OutputFormat& format, int64_t frames_bound, int channels,
                          uint64_t max_wav_bytes) {
  if (format.max_frames >= 0 && frames_bound > format.max_frames) return Container::kTooLong;
  if ((format.sndfile_format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) return Container::kAsNamed;
  // Two bytes per 16-bit sample: 44100 stereo frames make 176400 bytes. The reserve is added
  // before the comparison so that the header counts towards the limit too.
  const uint64_t data_bytes =
      static_cast<uint64_t>(frames_bound) * 2u * static_cast<uint64_t>(channels);
  return data_bytes + kWavHeaderReserve > max_wav_bytes ? Container::kRf64 : Container::kAsNamed;
}
