// Writes small MPT files for the tests: each test states only the parts of the song it is
// about; everything else is a valid default (one position, end marker, default tables).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct MptState;

// Pattern bytes.
inline uint8_t Note(int note) {
  return static_cast<uint8_t>(note);
}
inline uint8_t Instr(int number) {
  return static_cast<uint8_t>(0x40 + number);
}
inline uint8_t Rest(int rows) {
  return static_cast<uint8_t>(0x80 + rows);
}
inline uint8_t Vol(int volume) {
  return static_cast<uint8_t>(0xC0 + volume);
}
constexpr uint8_t kBreak = 0xE0;
constexpr uint8_t kEmptyStep = 0xF0;

// Track entries: two bytes each.
struct TrackEntry {
  uint8_t pattern;
  uint8_t transpose;
};
inline TrackEntry Play(int pattern, int transpose = 0) {
  return {static_cast<uint8_t>(pattern), static_cast<uint8_t>(transpose)};
}
inline TrackEntry EndMarker(int loop = 0) {
  return {0x40, static_cast<uint8_t>(loop)};
}
constexpr int kAbsentPattern = 63;  // never given an address by the tests: the empty pattern

// The default frequency tables give every table and note its own divider:
// table k, note n -> 255 - 64k - n.
inline uint8_t Freq(int table, int note) {
  return static_cast<uint8_t>(255 - 64 * table - note);
}

struct MptInstrument {
  std::array<uint8_t, 16> audc{};     // first byte of each envelope step
  std::array<uint8_t, 16> command{};  // second byte: parameter number << 5 | command
  uint8_t effect = 0;                 // effect << 4 | parameter
  uint8_t control = 0;                // table << 4 | delay
  uint8_t dec_speed = 0;
  uint8_t audctl = 0;
  std::array<uint8_t, 4> note_offsets{};
  std::array<uint8_t, 8> params{};

  // Every envelope step the same.
  MptInstrument& Steady(uint8_t audc_byte) {
    audc.fill(audc_byte);
    return *this;
  }
  std::vector<uint8_t> Bytes() const;
};
inline uint8_t Command(int command, int param_number = 0) {
  return static_cast<uint8_t>(param_number << 5 | command);
}

struct MptSong {
  uint16_t begin = 0x4000;
  uint8_t pattern_length = 64;
  uint8_t tempo = 6;
  std::array<std::array<uint8_t, 64>, 4> freq = DefaultFreqTables();
  std::map<int, std::vector<uint8_t>> instruments;  // number -> record bytes (usually 48)
  std::map<int, std::vector<uint8_t>> patterns;     // number -> pattern bytes
  std::array<std::vector<TrackEntry>, 4> tracks = {{{Play(kAbsentPattern), EndMarker()},
                                                    {Play(kAbsentPattern), EndMarker()},
                                                    {Play(kAbsentPattern), EndMarker()},
                                                    {Play(kAbsentPattern), EndMarker()}}};
  // Address overrides, written as given (to point anywhere, also outside the image).
  std::map<int, uint16_t> instrument_address;
  std::map<int, uint16_t> pattern_address;
  std::map<int, uint16_t> track_address;
  // Image offsets of the layout without pairs before which a 0xFF pair is inserted; the
  // stored addresses do not count the pairs (the loader moves them).
  std::vector<int> ff_pairs;
  std::optional<uint16_t> end_address;  // default: the layout's last byte
  std::vector<uint8_t> trailing;        // file bytes behind the image

  static std::array<std::array<uint8_t, 64>, 4> DefaultFreqTables();
  // Gives the channel its track and lengthens the other tracks with empty patterns in front
  // of their last entry (usually the end marker), so that all reach as far.
  void SetTrack(int channel, const std::vector<TrackEntry>& entries);
};

// Image offsets of the song's parts, before any 0xFF pair.
struct MptLayout {
  std::array<int, 4> track{};
  std::map<int, int> instrument;
  std::map<int, int> pattern;
  int size = 0;  // image bytes
};

MptLayout LayOut(const MptSong& song);
std::vector<uint8_t> BuildMptFile(const MptSong& song);

// Writes the song to a temporary file and loads it into the state; returns mpt_LoadFile's
// result.
int LoadMpt(MptState& s, const MptSong& song);
int LoadMptBytes(MptState& s, const std::vector<uint8_t>& file);

// A song in which channel 0 plays the given pattern (pattern 1) with instrument 0 (when
// given) for one position; the other channels play the empty pattern.
MptSong OneChannelSong(const std::vector<uint8_t>& pattern,
                       const std::optional<MptInstrument>& instrument = std::nullopt,
                       int channel = 0);

// The values of the getters as one register line: AUDCTL, then AUDF AUDC of channels 0 to 3.
std::string RegisterLine(const MptState& s);
