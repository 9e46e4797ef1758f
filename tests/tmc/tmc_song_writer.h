// Writes TMC modules as bytes for the tests, so that each test states only the parts of a song
// it is about: header, name, speed, calls per frame, song lines, instruments and patterns.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
struct TmcState;

// A pattern number that no test defines: it resolves to the empty pattern.
constexpr uint8_t kNoPattern = 0x7f;

// One song line: pattern number and transposition per channel 0 to 7.
struct TmcLine {
  std::array<uint8_t, 8> pattern;
  std::array<uint8_t, 8> transpose{};
  TmcLine() { pattern.fill(kNoPattern); }
  TmcLine& On(int channel, uint8_t pattern_number, uint8_t transposition = 0);
};
// A line that plays pattern_number on every channel.
TmcLine AllChannels(uint8_t pattern_number);
// An end line; its channel-0 pattern byte is 0xff and names the line to continue at.
TmcLine EndLine(uint8_t continue_at = 0);

// One 80-byte instrument record.
struct TmcInstrument {
  std::array<uint8_t, 80> bytes{};
  // Envelope step k: AUDC high nibble | primary volume, command bits | secondary volume, parameter.
  TmcInstrument& Step(int k, uint8_t dist_volume, uint8_t command_volume, uint8_t parameter = 0);
  TmcInstrument& AllSteps(uint8_t dist_volume, uint8_t command_volume, uint8_t parameter = 0);
  TmcInstrument& Transpose(std::initializer_list<uint8_t> offsets);
  TmcInstrument& Set(int offset, uint8_t value);
};
// Record offsets.
enum : int {
  kFilterDetune = 0x47,
  kAudctl = 0x48,
  kAlternateAudctl = 0x49,
  kPrimaryDecay = 0x4a,
  kSecondaryDecay = 0x4b,
  kEffect = 0x4c,
  kEffectDelay = 0x4d,
  kTableAndEffectTempo = 0x4e,
  kTransposeControl = 0x4f,
};

// Pattern stream events.
Bytes Note(uint8_t note, uint8_t volume = 0x00);
Bytes Rest(uint8_t volume = 0x00);
Bytes NoteSpeed(uint8_t note, uint8_t speed, uint8_t volume = 0x00);
Bytes Speed(uint8_t speed);                   // 0x40 with a speed byte below 0x80
Bytes SpeedVolume(uint8_t speed, uint8_t v);  // 0x40 with a speed byte of 0x80 or more
Bytes Select(uint8_t instrument);
Bytes Empty(uint8_t rows);  // this row and the next `rows` rows
Bytes Stream(std::initializer_list<Bytes> events);

struct TmcSong {
  std::string name = "TEST";  // padded with blanks to 30 bytes
  uint8_t speed = 0;
  uint8_t fpj = 1;
  uint16_t begin = 0x4000;
  std::vector<TmcLine> lines;
  std::map<int, TmcInstrument> instruments;  // laid out right after the song table
  std::map<int, Bytes> patterns;             // laid out after the instruments
  Bytes trailer;                             // bytes at the end of the block

  int InstrumentPosition(int number) const;  // block positions, as laid out
  int PatternPosition(int number) const;
  Bytes Block() const;
  Bytes File() const;  // marker, load addresses and the block
};
// Marker and load addresses followed by the block.
Bytes TmcFile(uint16_t begin, const Bytes& block);

// The 18 register values after the last call: AUDCTL of both chips, AUDF and AUDC per channel.
std::array<uint8_t, 18> TmcRegisters(const TmcState& s);
// The same as a line of a register trace: two-digit lowercase hex, single spaces.
std::string TmcTraceLine(const TmcState& s);

// Loads the song into s from a temporary file; returns tmc_LoadFile's result.
int LoadTmc(TmcState& s, const TmcSong& song);
int LoadTmcBytes(TmcState& s, const Bytes& file);
