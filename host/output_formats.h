// The file formats kelmar writes through libsndfile, by name and by file extension, and the
// limits each format sets on the length of what it holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OutputFormat {
  const char* name;    // --format NAME, and the extension of the files -d names
  const char* label;   // in messages
  int sndfile_format;  // libsndfile major format | subtype
  bool lossy;          // --quality applies
  int sample_rate;     // the file's rate; 0 keeps the song's 44100 Hz
  int64_t max_frames;  // the most frames the format can hold; -1 has no practical bound
  const char* needs;   // what a libsndfile must be built with to write it
};

// Null when the name or the extension is none of the formats.
const OutputFormat* FormatByName(const std::string& name);
const OutputFormat* FormatByPath(const std::string& path);
// "wav, flac, ogg, opus, mp3"
std::string FormatNames();
// The same names one by one, for the command line's choice.
std::vector<std::string> FormatNameList();

// --quality runs from 0 (smallest file) to 10 (best sound); libsndfile takes a compression
// level from 0 (best) to 1 (smallest).
constexpr double kMinQuality = 0;
constexpr double kMaxQuality = 10;
constexpr double kDefaultQuality = 6;
double CompressionLevel(double quality);

// How a file of at most frames_bound frames is written: as the format is named; a WAV that
// could pass its 4 GiB as RF64 (the 64-bit WAV, read like a WAV by libsndfile and most
// players); or not at all, since it would not fit. max_wav_bytes is the RIFF size field's
// limit, a parameter so that the choice can be checked without writing gigabytes.
enum class Container { kAsNamed, kRf64, kTooLong };
constexpr uint64_t kMaxWavBytes = 0xffffffffu;
constexpr uint64_t kWavHeaderReserve = 4096;  // RIFF, fmt, data and a LIST of tags, with room
Container ChooseContainer(const OutputFormat& format, int64_t frames_bound, int channels,
                          uint64_t max_wav_bytes = kMaxWavBytes);
