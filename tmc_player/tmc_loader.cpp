// Loading a TMC module: the binary-load header, the block, and the tables resolved from it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "byte_cursor.h"
#include "tmc_load_bytes.h"
#include "tmc_player.h"
#include "tmc_state.h"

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

void DropBlock(TmcState& s) {
  delete[] s.TMCData;
  s.TMCData = nullptr;
}

// Reads the load header and the block into TMCData. Refuses (keeping nothing) a file without
// the marker, with its last address below its first, shorter than the block it declares, or
// whose block cannot hold the header and the address tables.
bool ReadBlock(TmcState& s, ByteCursor& file) {
  if (!ReadMarker(file)) return false;
  s.TMCBegin = ReadWord(file);
  s.TMCEnd = ReadWord(file);
  if (s.TMCBegin < 0 || s.TMCEnd < 0 || s.TMCEnd < s.TMCBegin) return false;
  s.TMCSize = s.TMCEnd - s.TMCBegin + 1;
  if (s.TMCSize < kTmcHeaderSize) return false;
  if (file.size - file.at < static_cast<size_t>(s.TMCSize)) return false;
  s.TMCData = new (std::nothrow) uint8_t[s.TMCSize];
  if (s.TMCData == nullptr) return false;
  std::memcpy(s.TMCData, file.data + file.at, static_cast<size_t>(s.TMCSize));
  file.at += static_cast<size_t>(s.TMCSize);
  return true;
}

// Reads up to `limit` bytes of the file at `path` into `into`; -1 when it cannot be opened.
// The file is open only during the call.
long ReadFilePrefix(const char* path, uint8_t* into, size_t limit) {
  std::FILE* const file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  const size_t read = std::fread(into, 1, limit, file);
  std::fclose(file);
  return static_cast<long>(read);
}

// The run whose byte 0 is block byte start (which may lie before the block or behind it).
BoundedBytes BlockRun(const TmcState& s, int start, uint8_t stand_in) {
  return BoundedRunOf(s.TMCData, s.TMCSize, start, stand_in);
}

uint8_t HeaderByte(const TmcState& s, int offset) {
  return ReadBounded(s.TMCSongInfo, offset);
}

// Resolves the instrument table; returns the lowest position of a present instrument
// (0xffff when there is none).
int ResolveInstruments(TmcState& s) {
  int lowest = 0xffff;
  for (int i = 0; i < kTmcInstruments; ++i) {
    const int low = HeaderByte(s, kInstrumentLowOffset + i);
    const int high = HeaderByte(s, kInstrumentHighOffset + i);
    if (low == 0 && high == 0) {
      s.TMCInstrument[i] = TMCEmptyInstrumentRun;
      continue;
    }
    const int position = high * 256 + low - s.TMCBegin;
    s.TMCInstrument[i] = BlockRun(s, position, kTmcInstrumentStandIn);
    if (position < lowest) lowest = position;
  }
  return lowest;
}

void ResolvePatterns(TmcState& s) {
  for (int i = 0; i < kTmcPatterns; ++i) {
    const int low = HeaderByte(s, kPatternLowOffset + i);
    const int high = HeaderByte(s, kPatternHighOffset + i);
    if (low == 0 && high == 0) {
      s.TMCPattern[i] = TMCEmptyPatternRun;
    } else {
      s.TMCPattern[i] = BlockRun(s, high * 256 + low - s.TMCBegin, kTmcPatternStandIn);
    }
  }
}

// The song table ends where the first instrument begins, and in any case at the block end.
int CountSongLines(const TmcState& s, int lowest_instrument) {
  int lines = (lowest_instrument - kTmcHeaderSize) >> 4;
  const int lines_in_block = (s.TMCSize - kTmcHeaderSize) / kTmcLineSize;
  if (lines > lines_in_block) lines = lines_in_block;
  return lines < 0 ? 0 : lines;
}

int FirstEndLine(const TmcState& s) {
  int first = s.TMCSongLength;
  for (int line = s.TMCSongLength - 1; line >= 0; --line) {
    if (TMCIsEndLine(s, line)) first = line;
  }
  return first;
}

void ForgetModuleRuns(TmcState& s) {
  s.TMCSongInfo = BoundedBytes{nullptr, 0, 0, kTmcTableStandIn};
  s.TMCSongData = BoundedBytes{nullptr, 0, 0, kTmcTableStandIn};
  for (BoundedBytes& run : s.TMCInstrument)
    run = BoundedBytes{nullptr, 0, 0, kTmcInstrumentStandIn};
  for (BoundedBytes& run : s.TMCPattern) run = BoundedBytes{nullptr, 0, 0, kTmcPatternStandIn};
}

}  // namespace

int tmc_LoadFile(TmcState& s, const char* path) {
  if (s.TMCData != nullptr || path == nullptr) return -1;
  const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kMaxLoadBytes]);
  if (bytes == nullptr) return -1;
  const long size = ReadFilePrefix(path, bytes.get(), kMaxLoadBytes);
  if (size < 0) return -1;
  return tmc_LoadBytes(s, bytes.get(), static_cast<size_t>(size));
}

int tmc_LoadBytes(TmcState& s, const uint8_t* data, size_t size) {
  if (s.TMCData != nullptr || (data == nullptr && size > 0)) return -1;
  ByteCursor file{data, size};
  if (!ReadBlock(s, file)) return -1;

  s.TMCSongInfo = BlockRun(s, 0, kTmcTableStandIn);
  s.TMCSongData = BlockRun(s, kTmcHeaderSize, kTmcTableStandIn);
  const int lowest_instrument = ResolveInstruments(s);
  ResolvePatterns(s);
  s.TMCSongLength = CountSongLines(s, lowest_instrument);
  s.TMCRealSongLength = FirstEndLine(s);
  for (int k = 0; k < kNameSize; ++k) s.TMCSongName[k] = static_cast<char>(HeaderByte(s, k));
  s.TMCSongName[kNameSize] = 0;
  const int fpj = HeaderByte(s, kCallsPerFrameOffset);
  s.TMCCallsPerFrame = fpj == 0 ? 1 : fpj;
  s.TMCPlayWalk.Tempo = TMCStartTempo(s);
  tmc_EvaluateSongForInformation(s);
  return 0;
}

void tmc_Free(TmcState& s) {
  DropBlock(s);
  ForgetModuleRuns(s);
  s.TMCSongLength = 0;
  s.TMCCallsPerFrame = 1;
  std::strcpy(s.TMCSongName, "none");
}

const char* tmc_GetSongName(const TmcState& s) {
  return s.TMCSongName;
}

int tmc_GetRealSongLength(const TmcState& s) {
  return s.TMCRealSongLength;
}

int tmc_GetFileInfoName(const char* path, char* title) {
  if (path == nullptr || title == nullptr) return -1;
  uint8_t bytes[6 + kFileInfoNameSize];
  const long size = ReadFilePrefix(path, bytes, sizeof bytes);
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
