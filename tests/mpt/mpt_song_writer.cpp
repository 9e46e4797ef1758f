/*
 * Turns the MptSong a test describes into the bytes of an MPT file and hands them to the player's
 * loader. LayOut first gives each track, instrument and pattern its offset in the memory image;
 * BuildMptFile then fills in addresses, tables and data at those offsets and puts the file header
 * in front. Offsets count from the start of the image, while stored addresses also include the
 * song's begin. LoadMpt sends the result through a temporary file, and RegisterLine turns what the
 * getters report after a player call into text that can be compared.
 */
#include "mpt_song_writer.h"

#include <cstdio>

#include "golden.h"
#include "mpt_player.h"

namespace {

// Writes the low byte first. The image must already reach at + 1, since nothing here makes it
// grow.
void PutWord(std::vector<uint8_t>& image, int at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t AddressOf(const MptSong& song, int offset) {
  return static_cast<uint16_t>(song.begin + offset);
}

}  // namespace

std::vector<uint8_t> MptInstrument::Bytes() const {
  // The 48 bytes are 32 of envelope, 4 single settings, 4 note offsets and 8 parameters.
  std::vector<uint8_t> bytes(48);
  for (int s = 0; s < 16; ++s) {
    // The two bytes of a step lie side by side: step 3 fills bytes 6 and 7.
    bytes[2 * s] = audc[s];
    bytes[2 * s + 1] = command[s];
  }
  bytes[0x20] = effect;
  bytes[0x21] = control;
  bytes[0x22] = dec_speed;
  bytes[0x23] = audctl;
  for (int i = 0; i < 4; ++i) bytes[0x24 + i] = note_offsets[i];
  for (int i = 0; i < 8; ++i) bytes[0x28 + i] = params[i];
  return bytes;
}

std::array<std::array<uint8_t, 64>, 4> MptSong::DefaultFreqTables() {
  std::array<std::array<uint8_t, 64>, 4> tables{};
  for (int k = 0; k < 4; ++k) {
    for (int n = 0; n < 64; ++n) tables[k][n] = Freq(k, n);
  }
  return tables;
}

void MptSong::SetTrack(int channel, const std::vector<TrackEntry>& entries) {
  tracks[channel] = entries;
  // Tracks that are already longer stay as they are. With three new entries, a default track of
  // empty pattern and end marker becomes two empty patterns and the marker. Each track needs an
  // entry to insert before.
  for (auto& track : tracks) {
    while (track.size() < entries.size()) track.insert(track.end() - 1, Play(kAbsentPattern));
  }
}

MptLayout LayOut(const MptSong& song) {
  MptLayout layout;
  // Offset 458 is 0x1CA, the byte after the tempo at 0x1C9. Four default tracks of 4 bytes each
  // put the first record at 474.
  int at = 458;
  for (int c = 0; c < 4; ++c) {
    layout.track[c] = at;
    at += 2 * static_cast<int>(song.tracks[c].size());
  }
  for (const auto& [number, bytes] : song.instruments) {
    layout.instrument[number] = at;
    at += static_cast<int>(bytes.size());
  }
  for (const auto& [number, bytes] : song.patterns) {
    layout.pattern[number] = at;
    at += static_cast<int>(bytes.size());
  }
  layout.size = at;
  return layout;
}

std::vector<uint8_t> BuildMptFile(const MptSong& song) {
  const MptLayout layout = LayOut(song);
  // Starts as zeros, so an instrument or pattern without data or an override keeps address 0.
  std::vector<uint8_t> image(layout.size);
  for (const auto& [number, at] : layout.instrument) {
    PutWord(image, 2 * number, AddressOf(song, at));
  }
  for (const auto& [number, at] : layout.pattern) {
    PutWord(image, 0x40 + 2 * number, AddressOf(song, at));
  }
  // Overrides are written after the computed addresses so that they win. They can also give an
  // address to a number that has no data.
  for (const auto& [number, address] : song.instrument_address) PutWord(image, 2 * number, address);
  for (const auto& [number, address] : song.pattern_address) {
    PutWord(image, 0x40 + 2 * number, address);
  }
  for (int k = 0; k < 4; ++k) {
    for (int n = 0; n < 64; ++n) image[0xC0 + 64 * k + n] = song.freq[k][n];
  }
  for (int c = 0; c < 4; ++c) {
    uint16_t address = AddressOf(song, layout.track[c]);
    // Only the stored address changes; the entries are still written at the layout's offset.
    if (song.track_address.count(c)) address = song.track_address.at(c);
    // Track addresses are not stored as words: the four low bytes come first, then the four high
    // bytes.
    image[0x1C0 + c] = static_cast<uint8_t>(address & 0xFF);
    image[0x1C4 + c] = static_cast<uint8_t>(address >> 8);
    int at = layout.track[c];
    for (const TrackEntry& entry : song.tracks[c]) {
      image[at++] = entry.pattern;
      image[at++] = entry.transpose;
    }
  }
  image[0x1C8] = song.pattern_length;
  image[0x1C9] = song.tempo;
  for (const auto& [number, bytes] : song.instruments) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + layout.instrument.at(number));
  }
  for (const auto& [number, bytes] : song.patterns) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + layout.pattern.at(number));
  }

  std::vector<uint8_t> file = {0xFF, 0xFF};
  // The end address is that of the last byte itself, hence the - 1: 474 bytes from 0x4000 end at
  // 0x41D9.
  const uint16_t end = song.end_address.value_or(AddressOf(song, layout.size - 1));
  file.push_back(static_cast<uint8_t>(song.begin & 0xFF));
  file.push_back(static_cast<uint8_t>(song.begin >> 8));
  file.push_back(static_cast<uint8_t>(end & 0xFF));
  file.push_back(static_cast<uint8_t>(end >> 8));
  // Runs one step beyond the image so that a pair can also be placed behind its last byte.
  for (int i = 0; i <= layout.size; ++i) {
    for (int pair_at : song.ff_pairs) {
      if (pair_at == i) {
        file.push_back(0xFF);
        file.push_back(0xFF);
      }
    }
    if (i < layout.size) file.push_back(image[i]);
  }
  file.insert(file.end(), song.trailing.begin(), song.trailing.end());
  return file;
}

int LoadMptBytes(MptState& s, const std::vector<uint8_t>& file) {
  // A named object, so that it lives until mpt_LoadFile has returned.
  const TempSong temp(file, ".mpt");
  return mpt_LoadFile(s, temp.name().c_str());
}

int LoadMpt(MptState& s, const MptSong& song) {
  return LoadMptBytes(s, BuildMptFile(song));
}

MptSong OneChannelSong(const std::vector<uint8_t>& pattern,
                       const std::optional<MptInstrument>& instrument, int channel) {
  MptSong song;
  song.patterns[1] = pattern;
  // Replaces only the first entry, so the end marker behind it stays.
  song.tracks[channel][0] = Play(1);
  if (instrument) song.instruments[0] = instrument->Bytes();
  return song;
}

std::string RegisterLine(const MptState& s) {
  // Nine values of two digits, each followed by a space or, for the last, the closing null: 27
  // characters.
  char line[3 * 9];
  std::snprintf(line, sizeof line, "%02x %02x %02x %02x %02x %02x %02x %02x %02x",
                mpt_GetAUDCTL(s, 0), mpt_GetAUDF(s, 0), mpt_GetAUDC(s, 0), mpt_GetAUDF(s, 1),
                mpt_GetAUDC(s, 1), mpt_GetAUDF(s, 2), mpt_GetAUDC(s, 2), mpt_GetAUDF(s, 3),
                mpt_GetAUDC(s, 3));
  return line;
}
