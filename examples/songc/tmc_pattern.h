// Encoding one pattern into a TMC pattern stream.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pattern_rows.h"

struct TmcPatternContext {
  const std::string& path;
  const std::map<int, int>& base_midi;  // instrument number -> pitch of its note number 1
  int empty_instrument;                 // a number without an instrument, for "==="
};

struct TmcPatternStream {
  std::vector<uint8_t> bytes;
  int lowest_note = 64;  // note numbers used, for checking transpositions (64, 0: none)
  int highest_note = 0;
};

// Rows beyond the last written one are empty up to row 64; a "brk" row must be the last.
TmcPatternStream EncodeTmcPattern(const PatternSource& pattern, const TmcPatternContext& context);
