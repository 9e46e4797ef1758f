// Loading a TMC module: the binary-load header, the block, and the tables resolved from it.
#include <cstring>
#include <new>

#include "tmc_player.h"
#include "tmc_state.h"

std::FILE* TMCFile = nullptr;
int TMCBegin = 0;
int TMCEnd = 0;
int TMCSize = 0;
uint8_t* TMCData = nullptr;
BoundedBytes SongInfo;
BoundedBytes SongData;
BoundedBytes Instrument[kTmcInstruments];
BoundedBytes Pattern[kTmcPatterns];
int SongLength = 0;
int RealSongLength = 0;
int RealSongLengthInMs = 0;
char SongName[31] = "none";
int CallsPerFrame = 1;

namespace {

constexpr int kNameSize = 30;
constexpr int kFileInfoNameSize = 29;
constexpr int kCallsPerFrameOffset = 0x1f;
constexpr int kInstrumentLowOffset = 0x20;
constexpr int kInstrumentHighOffset = 0x60;
constexpr int kPatternLowOffset = 0xa0;
constexpr int kPatternHighOffset = 0x120;

bool ReadMarker(std::FILE* file) {
  const int first = std::fgetc(file);
  const int second = std::fgetc(file);
  return first == 0xff && second == 0xff;
}

// A little-endian 16-bit word; -1 when the file ends inside it.
int ReadWord(std::FILE* file) {
  const int low = std::fgetc(file);
  const int high = std::fgetc(file);
  if (low == EOF || high == EOF) return -1;
  return high << 8 | low;
}

void DropBlock() {
  delete[] TMCData;
  TMCData = nullptr;
}

// Reads the load header and the block into TMCData. Refuses (keeping nothing) a file without
// the marker, with its last address below its first, shorter than the block it declares, or
// whose block cannot hold the header and the address tables.
bool ReadBlock() {
  if (!ReadMarker(TMCFile)) return false;
  TMCBegin = ReadWord(TMCFile);
  TMCEnd = ReadWord(TMCFile);
  if (TMCBegin < 0 || TMCEnd < 0 || TMCEnd < TMCBegin) return false;
  TMCSize = TMCEnd - TMCBegin + 1;
  if (TMCSize < kTmcHeaderSize) return false;
  TMCData = new (std::nothrow) uint8_t[TMCSize];
  if (TMCData == nullptr) return false;
  for (int k = 0; k < TMCSize; ++k) {
    const int byte = std::fgetc(TMCFile);
    if (byte == EOF) {
      DropBlock();
      return false;
    }
    TMCData[k] = U8(byte);
  }
  return true;
}

// The run whose byte 0 is block byte start (which may lie before the block or behind it).
BoundedBytes BlockRun(int start, uint8_t stand_in) {
  return BoundedRunOf(TMCData, TMCSize, start, stand_in);
}

uint8_t HeaderByte(int offset) {
  return ReadBounded(SongInfo, offset);
}

// Resolves the instrument table; returns the lowest position of a present instrument
// (0xffff when there is none).
int ResolveInstruments() {
  int lowest = 0xffff;
  for (int i = 0; i < kTmcInstruments; ++i) {
    const int low = HeaderByte(kInstrumentLowOffset + i);
    const int high = HeaderByte(kInstrumentHighOffset + i);
    if (low == 0 && high == 0) {
      Instrument[i] = EmptyInstrumentRun;
      continue;
    }
    const int position = high * 256 + low - TMCBegin;
    Instrument[i] = BlockRun(position, kTmcInstrumentStandIn);
    if (position < lowest) lowest = position;
  }
  return lowest;
}

void ResolvePatterns() {
  for (int i = 0; i < kTmcPatterns; ++i) {
    const int low = HeaderByte(kPatternLowOffset + i);
    const int high = HeaderByte(kPatternHighOffset + i);
    if (low == 0 && high == 0) {
      Pattern[i] = EmptyPatternRun;
    } else {
      Pattern[i] = BlockRun(high * 256 + low - TMCBegin, kTmcPatternStandIn);
    }
  }
}

// The song table ends where the first instrument begins, and in any case at the block end.
int CountSongLines(int lowest_instrument) {
  int lines = (lowest_instrument - kTmcHeaderSize) >> 4;
  const int lines_in_block = (TMCSize - kTmcHeaderSize) / kTmcLineSize;
  if (lines > lines_in_block) lines = lines_in_block;
  return lines < 0 ? 0 : lines;
}

int FirstEndLine() {
  int first = SongLength;
  for (int line = SongLength - 1; line >= 0; --line) {
    if (IsEndLine(line)) first = line;
  }
  return first;
}

void ForgetModuleRuns() {
  SongInfo = BoundedBytes{nullptr, 0, 0, kTmcTableStandIn};
  SongData = BoundedBytes{nullptr, 0, 0, kTmcTableStandIn};
  for (BoundedBytes& run : Instrument) run = BoundedBytes{nullptr, 0, 0, kTmcInstrumentStandIn};
  for (BoundedBytes& run : Pattern) run = BoundedBytes{nullptr, 0, 0, kTmcPatternStandIn};
}

}  // namespace

int tmc_LoadFile(const char* path) {
  if (TMCData != nullptr || path == nullptr) return -1;
  TMCFile = std::fopen(path, "rb");
  if (TMCFile == nullptr) return -1;
  const bool read = ReadBlock();
  std::fclose(TMCFile);
  TMCFile = nullptr;
  if (!read) return -1;

  SongInfo = BlockRun(0, kTmcTableStandIn);
  SongData = BlockRun(kTmcHeaderSize, kTmcTableStandIn);
  const int lowest_instrument = ResolveInstruments();
  ResolvePatterns();
  SongLength = CountSongLines(lowest_instrument);
  RealSongLength = FirstEndLine();
  for (int k = 0; k < kNameSize; ++k) SongName[k] = static_cast<char>(HeaderByte(k));
  SongName[kNameSize] = 0;
  const int fpj = HeaderByte(kCallsPerFrameOffset);
  CallsPerFrame = fpj == 0 ? 1 : fpj;
  PlayWalk.Tempo = StartTempo();
  tmc_EvaluateSongForInformation();
  return 0;
}

void tmc_Free() {
  DropBlock();
  ForgetModuleRuns();
  SongLength = 0;
  CallsPerFrame = 1;
  std::strcpy(SongName, "none");
}

const char* tmc_GetSongName() {
  return SongName;
}

int tmc_GetRealSongLength() {
  return RealSongLength;
}

int tmc_GetFileInfoName(const char* path, char* title) {
  if (path == nullptr || title == nullptr) return -1;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  // The title is written only once the file has shown its marker and all the name bytes.
  char name[kFileInfoNameSize + 1] = {};
  bool whole = ReadMarker(file) && ReadWord(file) >= 0 && ReadWord(file) >= 0;
  for (int k = 0; whole && k < kFileInfoNameSize; ++k) {
    const int byte = std::fgetc(file);
    whole = byte != EOF;
    name[k] = static_cast<char>(byte);
  }
  std::fclose(file);
  if (!whole) return -1;
  std::memcpy(title, name, sizeof name);
  return 0;
}
