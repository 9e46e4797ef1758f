/*
 * Builds a TMC module in memory from a song description and hands it to the player as a temporary
 * file. Small builders fill song lines, instrument records and pattern events; Block() then lays
 * them out behind a fixed 0x1a0-byte header and File() adds the load header. The position
 * functions repeat the order in which Block() appends, so a change to the layout must be made in
 * both.
 */
#include "tmc_song_writer.h"

#include <cstdio>

#include "golden.h"
#include "tmc_player.h"

TmcLine& TmcLine::On(int channel, uint8_t pattern_number, uint8_t transposition) {
  pattern[channel] = pattern_number;
  transpose[channel] = transposition;
  return *this;
}

TmcLine AllChannels(uint8_t pattern_number) {
  TmcLine line;
  line.pattern.fill(pattern_number);
  return line;
}

TmcLine EndLine(uint8_t continue_at) {
  // The continue line travels in channel 0's transposition byte, beside the 0xff marker.
  return TmcLine().On(0, 0xff, continue_at);
}

// Steps take three bytes each, so k runs from 0 to 20 and step 20 ends at 0x3e, just before the
// transposition table.
TmcInstrument& TmcInstrument::Step(int k, uint8_t dist_volume, uint8_t command_volume,
                                   uint8_t parameter) {
  bytes[3 * k] = dist_volume;
  bytes[3 * k + 1] = command_volume;
  bytes[3 * k + 2] = parameter;
  return *this;
}

TmcInstrument& TmcInstrument::AllSteps(uint8_t dist_volume, uint8_t command_volume,
                                       uint8_t parameter) {
  for (int k = 0; k < 21; ++k) Step(k, dist_volume, command_volume, parameter);
  return *this;
}

// Offsets past the eighth would run into the fields from kFilterDetune (0x47) on.
TmcInstrument& TmcInstrument::Transpose(std::initializer_list<uint8_t> offsets) {
  int k = 0x3f;
  for (uint8_t offset : offsets) bytes[k++] = offset;
  return *this;
}

TmcInstrument& TmcInstrument::Set(int offset, uint8_t value) {
  bytes[offset] = value;
  return *this;
}

Bytes Note(uint8_t note, uint8_t volume) {
  return {note, volume};
}
Bytes Rest(uint8_t volume) {
  return {0x00, volume};
}
Bytes NoteSpeed(uint8_t note, uint8_t speed, uint8_t volume) {
  // The note is not masked: a value of 0x80 or more would turn this into another event type.
  return {static_cast<uint8_t>(0x40 | note), speed, volume};
}
Bytes Speed(uint8_t speed) {
  return {0x40, speed};
}
Bytes SpeedVolume(uint8_t speed, uint8_t v) {
  return {0x40, speed, v};
}
Bytes Select(uint8_t instrument) {
  return {static_cast<uint8_t>(0x80 | instrument)};
}
Bytes Empty(uint8_t rows) {
  // Rows must stay below 0x40 to leave the top two bits alone; Empty(0x3f) gives 0xff.
  return {static_cast<uint8_t>(0xc0 | rows)};
}

Bytes Stream(std::initializer_list<Bytes> events) {
  Bytes out;
  for (const Bytes& event : events) out.insert(out.end(), event.begin(), event.end());
  return out;
}

// Walks the map in ascending key order, whatever the gaps between numbers; returns -1 for an
// undefined number.
int TmcSong::InstrumentPosition(int number) const {
  int at = 0x1a0 + 16 * static_cast<int>(lines.size());
  for (const auto& [n, instrument] : instruments) {
    if (n == number) return at;
    at += 80;
  }
  return -1;
}

int TmcSong::PatternPosition(int number) const {
  int at = 0x1a0 + 16 * static_cast<int>(lines.size()) + 80 * static_cast<int>(instruments.size());
  for (const auto& [n, stream] : patterns) {
    if (n == number) return at;
    at += static_cast<int>(stream.size());
  }
  return -1;
}

Bytes TmcSong::Block() const {
  Bytes block(0x1a0, 0);
  for (size_t k = 0; k < 30; ++k) block[k] = k < name.size() ? static_cast<uint8_t>(name[k]) : ' ';
  block[0x1e] = speed;
  block[0x1f] = fpj;
  for (const TmcLine& line : lines) {
    // Channel 7 comes first, so channel 0's pattern is the last of the line's 16 bytes.
    for (int c = 7; c >= 0; --c) {
      block.push_back(line.transpose[c]);
      block.push_back(line.pattern[c]);
    }
  }
  for (const auto& [n, instrument] : instruments) {
    // With begin 0x4000 and one song line, the first instrument lies at 0x41b0: 0xb0 goes to the
    // low table, 0x41 to the high one. Undefined numbers keep address 0.
    const int address = begin + InstrumentPosition(n);
    block[0x20 + n] = static_cast<uint8_t>(address);
    block[0x60 + n] = static_cast<uint8_t>(address >> 8);
    block.insert(block.end(), instrument.bytes.begin(), instrument.bytes.end());
  }
  for (const auto& [n, stream] : patterns) {
    const int address = begin + PatternPosition(n);
    // The low table has room for 128 patterns before the high table starts at 0x120.
    block[0xa0 + n] = static_cast<uint8_t>(address);
    block[0x120 + n] = static_cast<uint8_t>(address >> 8);
    block.insert(block.end(), stream.begin(), stream.end());
  }
  block.insert(block.end(), trailer.begin(), trailer.end());
  return block;
}

Bytes TmcFile(uint16_t begin, const Bytes& block) {
  // The last address is inclusive: 0x1a0 bytes at 0x4000 end at 0x419f.
  const int end = begin + static_cast<int>(block.size()) - 1;
  Bytes file;
  file.reserve(6 + block.size());
  for (int value : {0xff, 0xff, begin & 0xff, begin >> 8, end & 0xff, (end >> 8) & 0xff}) {
    file.push_back(static_cast<uint8_t>(value));
  }
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

Bytes TmcSong::File() const {
  return TmcFile(begin, Block());
}

std::array<uint8_t, 18> TmcRegisters(const TmcState& s) {
  std::array<uint8_t, 18> r{};
  r[0] = tmc_GetAUDCTL(s, 0);
  r[1] = tmc_GetAUDCTL(s, 1);
  for (uint8_t c = 0; c < 8; ++c) {
    // AUDF and AUDC alternate after the two AUDCTL values, so channel 7 fills r[16] and r[17].
    r[2 + 2 * c] = tmc_GetAUDF(s, c);
    r[3 + 2 * c] = tmc_GetAUDC(s, c);
  }
  return r;
}

std::string TmcTraceLine(const TmcState& s) {
  std::string line;
  char hex[4];
  for (uint8_t value : TmcRegisters(s)) {
    std::snprintf(hex, sizeof hex, "%02x", value);
    if (!line.empty()) line += ' ';
    line += hex;
  }
  return line;
}

int LoadTmcBytes(TmcState& s, const Bytes& file) {
  // The temporary file object must outlive the load call, which reads it by name.
  TempSong temp(file, ".tmc");
  return tmc_LoadFile(s, temp.name().c_str());
}

int LoadTmc(TmcState& s, const TmcSong& song) {
  return LoadTmcBytes(s, song.File());
}
