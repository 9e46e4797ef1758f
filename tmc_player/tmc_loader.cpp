// Loading a TMC module: the binary-load header, the block, and the tables resolved from it.
#include <cstring>
#include <memory>
#include <new>

#include "byte_cursor.h"
#include "tmc_load_bytes.h"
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

// The most of a file that the loader looks at: the load header and the largest block (the
// two addresses span at most the whole 64 KiB address range). Bytes after the block are never
// read, so a file name and its bytes give the same song.
constexpr size_t kMaxLoadBytes = 6 + 0x10000;

bool ReadMarker(ByteCursor& file) {
  const int first = file.Next();
  const int second = file.Next();
  return first == 0xff && second == 0xff;
}

// A little-endian 16-bit word; -1 when the file ends inside it.
int ReadWord(ByteCursor& file) {
  const int low = file.Next();
  const int high = file.Next();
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
bool ReadBlock(ByteCursor& file) {
  if (!ReadMarker(file)) return false;
  TMCBegin = ReadWord(file);
  TMCEnd = ReadWord(file);
  if (TMCBegin < 0 || TMCEnd < 0 || TMCEnd < TMCBegin) return false;
  TMCSize = TMCEnd - TMCBegin + 1;
  if (TMCSize < kTmcHeaderSize) return false;
  if (file.size - file.at < static_cast<size_t>(TMCSize)) return false;
  TMCData = new (std::nothrow) uint8_t[TMCSize];
  if (TMCData == nullptr) return false;
  std::memcpy(TMCData, file.data + file.at, static_cast<size_t>(TMCSize));
  file.at += static_cast<size_t>(TMCSize);
  return true;
}

// Reads up to `limit` bytes of the file at `path` into `into`, holding the file in `file`
// meanwhile; -1 when it cannot be opened.
long ReadFilePrefix(const char* path, uint8_t* into, size_t limit, std::FILE*& file) {
  file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  const size_t read = std::fread(into, 1, limit, file);
  std::fclose(file);
  file = nullptr;
  return static_cast<long>(read);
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
  const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kMaxLoadBytes]);
  if (bytes == nullptr) return -1;
  const long size = ReadFilePrefix(path, bytes.get(), kMaxLoadBytes, TMCFile);
  if (size < 0) return -1;
  return tmc_LoadBytes(bytes.get(), static_cast<size_t>(size));
}

int tmc_LoadBytes(const uint8_t* data, size_t size) {
  if (TMCData != nullptr || (data == nullptr && size > 0)) return -1;
  ByteCursor file{data, size};
  if (!ReadBlock(file)) return -1;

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
  uint8_t bytes[6 + kFileInfoNameSize];
  std::FILE* file = nullptr;  // its own: the title is asked for while a song plays
  const long size = ReadFilePrefix(path, bytes, sizeof bytes, file);
  if (size < 0) return -1;
  ByteCursor prefix{bytes, static_cast<size_t>(size)};
  // The title is written only once the file has shown its marker and all the name bytes.
  char name[kFileInfoNameSize + 1] = {};
  bool whole = ReadMarker(prefix) && ReadWord(prefix) >= 0 && ReadWord(prefix) >= 0;
  for (int k = 0; whole && k < kFileInfoNameSize; ++k) {
    const int byte = prefix.Next();
    whole = byte != EOF;
    name[k] = static_cast<char>(byte);
  }
  if (!whole) return -1;
  std::memcpy(title, name, sizeof name);
  return 0;
}
