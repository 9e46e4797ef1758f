// What the compiler makes of a source: the song file's bytes and facts about the song.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "source_text.h"

struct CompiledSong {
  std::string format;  // "tmc" or "mpt"
  std::vector<uint8_t> bytes;
  int64_t length_ms = 0;  // playing time, walked like the players' length evaluation
  int positions = 0;      // song lines (TMC) or track positions (MPT) before the end
};

// The highest number from `highest` down to 0 that `used` lacks, or -1: both formats give the
// empty instrument and pattern such a free number.
int FirstUnused(const std::set<int>& used, int highest);

// The directive words of both formats.
const std::vector<std::string>& DirectiveWords();

CompiledSong CompileTmc(const SourceFile& file);
CompiledSong CompileMpt(const SourceFile& file);

// Reads the text, takes the format from its "format" directive and compiles it.
CompiledSong CompileSongSource(const std::string& path, const std::string& text);
