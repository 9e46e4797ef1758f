#include "song_header.h"

namespace {

unsigned Word(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8);
}

bool HasLoadMarker(const uint8_t* data) {
  return data[0] == 0xff && data[1] == 0xff;
}

// An address of the 8-bit computer: 0 for an absent entry, or one inside [first, last].
bool AbsentOrInside(unsigned address, unsigned first, unsigned last) {
  return address == 0 || (address >= first && address <= last);
}

}  // namespace

bool LooksLikeTmc(const uint8_t* data, size_t size) {
  if (size < kTmcHeaderBytes || !HasLoadMarker(data)) return false;
  const unsigned begin = Word(data + 2);
  const unsigned end = Word(data + 4);
  if (end < begin || end - begin + 1 < 0x1a0) return false;
  const uint8_t* block = data + 6;
  if (block[0x1f] == 0) return false;  // player calls per frame
  // The song table runs from 0x1a0 up to the first instrument, so an instrument that is
  // present lies behind it; patterns too. A module without any instrument or pattern is none.
  const unsigned tables = begin + 0x1a0;
  bool any_instrument = false;
  for (int i = 0; i < 64; ++i) {
    const unsigned address = block[0x20 + i] | (block[0x60 + i] << 8);
    if (!AbsentOrInside(address, tables, end)) return false;
    any_instrument |= address != 0;
  }
  bool any_pattern = false;
  for (int p = 0; p < 128; ++p) {
    const unsigned address = block[0xa0 + p] | (block[0x120 + p] << 8);
    if (!AbsentOrInside(address, tables, end)) return false;
    any_pattern |= address != 0;
  }
  return any_instrument && any_pattern;
}

bool LooksLikeMpt(const uint8_t* data, size_t size) {
  if (size < kMptHeaderBytes || !HasLoadMarker(data)) return false;
  const unsigned begin = Word(data + 2);
  const unsigned end = Word(data + 4);
  if (end < begin || end - begin + 1 <= 0x1ca) return false;
  const uint8_t* image = data + 6;
  // Instruments, patterns and tracks lie behind the 458-byte song header. The loader moves
  // addresses past every 0xFF pair of the data by 2, so the stored ones may fall short of
  // the end address, never beyond it.
  const unsigned data_part = begin + 0x1ca;
  for (int i = 0; i < 32; ++i) {
    if (!AbsentOrInside(Word(image + 2 * i), data_part, end)) return false;
  }
  bool any_pattern = false;
  for (int p = 0; p < 64; ++p) {
    const unsigned address = Word(image + 0x40 + 2 * p);
    if (!AbsentOrInside(address, data_part, end)) return false;
    any_pattern |= address != 0;
  }
  for (int c = 0; c < 4; ++c) {
    const unsigned track = image[0x1c0 + c] | (image[0x1c4 + c] << 8);
    if (track < data_part || track > end) return false;
  }
  return any_pattern;
}
