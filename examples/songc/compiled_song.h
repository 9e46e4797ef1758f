// What the compiler makes of a source: the song file's bytes and facts about the song.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pattern_rows.h"
#include "source_text.h"

struct CompiledSong {
  std::string format;  // "tmc" or "mpt"
  std::vector<uint8_t> bytes;
  int64_t length_ms = 0;  // playing time, walked like the players' length evaluation
  int positions = 0;      // song lines (TMC) or track positions (MPT) before the end
};

// The free numbers that '===' (the empty instrument) and '--' (the empty pattern) stand for,
// the highest ones free in both formats; fails when either range is taken up entirely.
struct EmptyNumbers {
  int instrument;
  int pattern;
};
EmptyNumbers PickEmptyNumbers(const std::string& path, const std::set<int>& instruments,
                              int highest_instrument, const std::vector<PatternSource>& patterns,
                              int highest_pattern);

// The song file of both formats: the two 0xff bytes, the first and last load address, then
// the image loaded at `load_address`.
std::vector<uint8_t> WithLoadHeader(int load_address, const std::vector<uint8_t>& image);

// Fails unless every note of a pattern, shifted by a song line's transposition, stays within
// first_note to last_note; a pattern without notes (lowest above highest) always passes.
void CheckTransposedNotes(const std::string& path, int line, int channel, int pattern, int lowest,
                          int highest, int transpose, int first_note, int last_note);

// The directive words of both formats.
const std::vector<std::string>& DirectiveWords();

CompiledSong CompileTmc(const SourceFile& file);
CompiledSong CompileMpt(const SourceFile& file);

// Reads the text, takes the format from its "format" directive and compiles it.
CompiledSong CompileSongSource(const std::string& path, const std::string& text);
