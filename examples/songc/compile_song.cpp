/*
 * Chooses the TMC or MPT compiler for a source by its format directive, and holds the steps that
 * do not depend on the format: picking numbers for empty instruments and patterns, checking
 * transposed notes and putting the load header before an image. The limits that differ between
 * formats come in as parameters.
 */
#include "compiled_song.h"

#include <algorithm>

#include "source_error.h"

namespace {

// The highest number from `highest` down to 0 that `used` lacks, or -1.
int FirstUnused(const std::set<int>& used, int highest) {
  // Searching downwards gives the highest gap: with 63 and 62 used and 63 as the highest, the
  // result is 61.
  for (int n = highest; n >= 0; --n)
    if (used.count(n) == 0) return n;
  return -1;
}

}  // namespace

EmptyNumbers PickEmptyNumbers(const std::string& path, const std::set<int>& instruments,
                              int highest_instrument, const std::vector<PatternSource>& patterns,
                              int highest_pattern) {
  std::set<int> pattern_numbers;
  for (const PatternSource& pattern : patterns) pattern_numbers.insert(pattern.number);
  const EmptyNumbers empty{FirstUnused(instruments, highest_instrument),
                           FirstUnused(pattern_numbers, highest_pattern)};
  if (empty.instrument < 0 || empty.pattern < 0)
    FailAt(path, 0, "'===' and '--' need one free instrument and one free pattern number");
  return empty;
}

std::vector<uint8_t> WithLoadHeader(int load_address, const std::vector<uint8_t>& image) {
  // The header holds the address of the last byte itself, not the one after it, low byte first:
  // 0x100 bytes loaded at 0x2800 end at 0x28ff, giving ff ff 00 28 ff 28.
  const int last = load_address + static_cast<int>(image.size()) - 1;
  std::vector<uint8_t> bytes(6 + image.size());
  bytes[0] = bytes[1] = 0xff;
  bytes[2] = static_cast<uint8_t>(load_address & 0xff);
  bytes[3] = static_cast<uint8_t>(load_address >> 8);
  bytes[4] = static_cast<uint8_t>(last & 0xff);
  bytes[5] = static_cast<uint8_t>(last >> 8);
  std::copy(image.begin(), image.end(), bytes.begin() + 6);
  return bytes;
}

void CheckTransposedNotes(const std::string& path, int line, int channel, int pattern, int lowest,
                          int highest, int transpose, int first_note, int last_note) {
  if (lowest > highest) return;
  // A transposition shifts all notes alike, so testing the two extremes covers those between.
  // Notes 10 to 60 moved up by 5 reach 65, which fails when last_note is 63.
  if (lowest + transpose < first_note || highest + transpose > last_note) {
    FailAt(path, line,
           "channel " + std::to_string(channel) + ": the transposition takes notes of pattern " +
               std::to_string(pattern) + " outside note numbers " + std::to_string(first_note) +
               " to " + std::to_string(last_note));
  }
}

const std::vector<std::string>& DirectiveWords() {
  static const std::vector<std::string> words = {"format", "title", "speed", "fpj",
                                                 "tempo",  "rows",  "freq"};
  return words;
}

CompiledSong CompileSongSource(const std::string& path, const std::string& text) {
  const SourceFile file = ReadSource(path, text, DirectiveWords());
  std::string format;
  // The whole list is scanned before compiling, so the format may stand anywhere among the
  // directives and a second one is noticed.
  for (const SourceLine& line : file.directives) {
    if (line.tokens[0] != "format") continue;
    if (!format.empty()) FailAt(path, line.number, "a second 'format'");
    if (line.tokens.size() != 2) FailAt(path, line.number, "write 'format tmc' or 'format mpt'");
    format = line.tokens[1];
  }
  if (format == "tmc") return CompileTmc(file);
  if (format == "mpt") return CompileMpt(file);
  FailAt(path, 0, "the source needs 'format tmc' or 'format mpt'");
}
