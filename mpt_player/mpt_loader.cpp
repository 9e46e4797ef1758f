// Loading an MPT file: the binary load-file form of the song's memory image, with its
// addresses turned into runs over the loaded image.
//
// What the loader does with damaged files:
// - missing file, unreadable file, or first two bytes not both 0xFF: -1;
// - a file that ends inside its load header (the two addresses) or inside the 458-byte song
//   header: -1, since the song has no tables to play;
// - a file that ends inside its data part: loaded; the image bytes that the file lacks stay 0,
//   and reading stops at the end of the file, so missing bytes never count as 0xFF pairs;
// - the image never grows past the 65,536-byte buffer, however many 0xFF pairs the data holds;
// - failure to obtain the buffer: -1.
// Every failure closes the file and leaves the loaded-song state as it was.
// A path longer than MPTSongName holds is kept as its first 259 bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "byte_cursor.h"
#include "mpt_load_bytes.h"
#include "mpt_state.h"

namespace {

// The most of a file that the loader looks at: the load header and the whole image, however
// far the 0xFF pairs grow it. So a file name and the file's bytes give the same song.
constexpr size_t kMaxLoadBytes = 6 + kMPTImageBytes;

// Reads count bytes; false when the file ends first.
bool ReadBytes(ByteCursor& file, uint8_t* into, int count) {
  for (int i = 0; i < count; ++i) {
    const int byte = file.Next();
    if (byte == EOF) return false;
    into[i] = static_cast<uint8_t>(byte);
  }
  return true;
}

uint16_t Word(const uint8_t* image, int at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

uint16_t TrackAddress(const uint8_t* image, int channel) {
  return static_cast<uint16_t>(image[kMPTTrackLowBytes + channel] |
                               image[kMPTTrackHighBytes + channel] << 8);
}

// The addresses of data at or behind a 0xFF pair step over its two bytes.
void MoveAddressesBehind(uint8_t* image, int32_t begin, int32_t pair_offset) {
  const auto moved = [&](uint16_t address) { return address - begin >= pair_offset; };
  for (int at = kMPTInstrumentTable; at < kMPTFreqTables; at += 2) {
    const uint16_t address = Word(image, at);
    if (!moved(address)) continue;
    const uint16_t now = static_cast<uint16_t>(address + 2);
    image[at] = U8(now & 0xFF);
    image[at + 1] = U8(now >> 8);
  }
  for (int c = 0; c < 4; ++c) {
    const uint16_t address = TrackAddress(image, c);
    if (!moved(address)) continue;
    const uint16_t now = static_cast<uint16_t>(address + 2);
    image[kMPTTrackLowBytes + c] = U8(now & 0xFF);
    image[kMPTTrackHighBytes + c] = U8(now >> 8);
  }
}

// Reads the data part behind the header; returns the grown image size.
int32_t ReadDataPart(ByteCursor& file, uint8_t* image, int32_t begin, int32_t size) {
  bool previous_ff = false;  // watching starts at the data part: a pair never reaches back
  for (int32_t i = kMPTHeaderBytes; i < size; ++i) {
    const int byte = file.Next();
    if (byte == EOF) break;
    image[i] = static_cast<uint8_t>(byte);
    if (byte == 0xFF && previous_ff) {
      size = std::min(size + 2, kMPTImageBytes);
      MoveAddressesBehind(image, begin, i - 1);
      previous_ff = false;  // a third 0xFF starts a new pair
    } else {
      previous_ff = byte == 0xFF;
    }
  }
  return size;
}

void Relocate(MptState& s) {
  for (int n = 0; n < 32; ++n) {
    const uint16_t address = Word(s.MPTData, kMPTInstrumentTable + 2 * n);
    s.MPTInstrument[n] =
        address == 0 ? MPTEmptyInstrumentRun : MPTInstrumentAt(s, address - s.MPTBegin);
  }
  for (int n = 0; n < 64; ++n) {
    const uint16_t address = Word(s.MPTData, kMPTPatternTable + 2 * n);
    s.MPTPattern[n] = address == 0 ? MPTEmptyPatternRun : MPTPatternAt(s, address - s.MPTBegin);
  }
  for (int k = 0; k < 4; ++k) s.MPTFreqTable[k] = s.MPTData + kMPTFreqTables + 64 * k;
  for (int c = 0; c < 4; ++c)
    s.MPTTrack[c] = MPTTrackAt(s, TrackAddress(s.MPTData, c) - s.MPTBegin);
}

void KeepSongName(MptState& s, const char* path) {
  const size_t length = strnlen(path, kMPTSongNameBytes - 1);
  std::memcpy(s.MPTSongName, path, length);
  s.MPTSongName[length] = '\0';
}

}  // namespace

int mpt_LoadFile(MptState& s, const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kMaxLoadBytes]);
  const size_t size = bytes == nullptr ? 0 : std::fread(bytes.get(), 1, kMaxLoadBytes, file);
  std::fclose(file);
  if (bytes == nullptr) return -1;
  return mpt_LoadBytes(s, bytes.get(), size, path);
}

int mpt_LoadBytes(MptState& s, const uint8_t* data, size_t size, const char* name) {
  if (name == nullptr || (data == nullptr && size > 0)) return -1;
  ByteCursor file{data, size};
  uint8_t load_header[6];
  if (!ReadBytes(file, load_header, 2) || load_header[0] != 0xFF || load_header[1] != 0xFF ||
      !ReadBytes(file, load_header + 2, 4)) {
    return -1;
  }
  const int32_t begin = load_header[2] | load_header[3] << 8;
  const int32_t end = load_header[4] | load_header[5] << 8;
  auto* image = static_cast<uint8_t*>(std::calloc(kMPTImageBytes, 1));
  if (image == nullptr || !ReadBytes(file, image, kMPTHeaderBytes)) {
    std::free(image);
    return -1;
  }
  const int32_t size_read = ReadDataPart(file, image, begin, end - begin + 1);

  std::free(s.MPTData);  // a song still held is replaced, not leaked
  s.MPTData = image;
  s.MPTBegin = begin;
  s.MPTEnd = end;
  s.MPTSize = size_read;
  Relocate(s);
  s.MPTPatternLength = s.MPTData[kMPTPatternLengthByte];
  s.MPTTempo = s.MPTData[kMPTTempoByte];
  KeepSongName(s, name);
  s.MPTSongLengthInMs = 0;
  mpt_EvaluateSongForInformation(s);
  return 0;
}

void mpt_Free(MptState& s) {
  std::free(s.MPTData);
  s.MPTData = nullptr;
}

const char* mpt_GetSongName(const MptState& s) {
  return s.MPTSongName;
}

int mpt_GetFileInfoName(const char*, char*) {
  return 0;
}
