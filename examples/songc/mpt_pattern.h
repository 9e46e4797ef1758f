// Encoding one pattern into an MPT pattern stream.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pattern_rows.h"

struct MptPatternContext {
  const std::string& path;
  const std::map<int, int>& base_midi;  // instrument number -> pitch of its note number 1
  int empty_instrument;                 // a number without an instrument, for "==="
  int rows;                             // rows per pattern of the song
};

struct MptPatternStream {
  std::vector<uint8_t> bytes;
  int lowest_note = 64;  // note numbers used (64, -1: none)
  int highest_note = -1;
};

// Rows beyond the last written one are empty up to the song's pattern length.
MptPatternStream EncodeMptPattern(const PatternSource& pattern, const MptPatternContext& context);
