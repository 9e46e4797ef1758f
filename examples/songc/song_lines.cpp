/*
 * Reads the single song block into a list of lines, one entry per channel, plus the end position.
 * Each entry is resolved at once against the patterns already read, so ReadPatterns must run first
 * and later stages work with pattern numbers only. A successful result holds at least one line and
 * an 'end'.
 */
#include "song_lines.h"

#include "source_error.h"
#include "source_values.h"

namespace {

SongEntry ParseEntry(const std::string& path, int line, const std::string& token,
                     const std::vector<PatternSource>& patterns) {
  SongEntry entry;
  // The default entry stands for silence; the MPT compiler recognises it by its negative pattern
  // number.
  if (token == "--") return entry;
  std::string reference = token;
  // The search skips the first character, so a reference is never empty. '5-3' splits into pattern
  // 5 and transposition -3, and the sign stays with the number. A name holding a later '+' or '-'
  // would be cut there too.
  const size_t sign = token.find_first_of("+-", 1);
  if (sign != std::string::npos) {
    reference = token.substr(0, sign);
    entry.transpose = ParseNumber(ValueSite{path, line}, token.substr(sign), -255, 255);
  }
  for (const PatternSource& pattern : patterns) {
    // Numbers are compared as plain decimal text, so '05' does not find pattern 5. If one
    // pattern's name equals another's number, the one defined first in the file wins.
    if (pattern.name == reference || std::to_string(pattern.number) == reference) {
      entry.pattern = pattern.number;
      return entry;
    }
  }
  FailAt(path, line, "no pattern '" + reference + "'");
}

}  // namespace

SongSource ReadSong(const SourceFile& file, const std::vector<PatternSource>& patterns,
                    int channels) {
  SongSource song;
  const SourceBlock* block = nullptr;
  for (const SourceBlock& candidate : file.blocks) {
    if (candidate.head.tokens[0] != "song") continue;
    if (block != nullptr) FailAt(file.path, candidate.head.number, "a second song block");
    block = &candidate;
  }
  if (block == nullptr) FailAt(file.path, 0, "the source has no song block");
  for (const SourceLine& line : block->body) {
    const std::string& word = line.tokens[0];
    // A non-zero end_line doubles as the sign that 'end' was seen, which relies on source lines
    // being numbered from 1.
    if (song.end_line != 0) FailAt(file.path, line.number, "nothing may follow 'end'");
    if (word == "line") {
      if (static_cast<int>(line.tokens.size()) != channels + 1)
        FailAt(file.path, line.number,
               "a line names " + std::to_string(channels) + " channel entries");
      SongLineSource parsed;
      parsed.line = line.number;
      for (int c = 0; c < channels; ++c)
        parsed.channels.push_back(ParseEntry(file.path, line.number, line.tokens[c + 1], patterns));
      song.lines.push_back(std::move(parsed));
    } else if (word == "end") {
      if (line.tokens.size() > 2) FailAt(file.path, line.number, "write 'end [POSITION]'");
      song.end_line = line.number;
      // The limit is the number of lines read so far, which is complete because nothing may follow
      // 'end'. With 3 lines the positions 0 to 3 are accepted, 3 being that of the end marker
      // itself.
      if (line.tokens.size() == 2)
        song.end_position = ParseNumber(ValueSite{file.path, line.number}, line.tokens[1], 0,
                                        static_cast<int>(song.lines.size()));
    } else {
      FailAt(file.path, line.number, "a song block holds 'line' and 'end' only");
    }
  }
  if (song.lines.empty()) FailAt(file.path, block->head.number, "the song has no lines");
  // Checked after the loop, since a missing 'end' shows only once the whole body is read.
  if (song.end_line == 0) FailAt(file.path, block->head.number, "the song needs an 'end'");
  return song;
}
