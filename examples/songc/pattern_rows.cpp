/*
 * Reads the pattern blocks of a source file into lists of rows and converts row pitches into
 * instrument note numbers. ReadPatterns checks each block's heading and passes its body line by
 * line to ParseRow, with a RowDialect deciding which columns and ranges the target format accepts.
 * InstrumentNote is a separate step for the encoders, since it needs the base pitches of the
 * instruments. Errors go to FailAt with the source line.
 */
#include "pattern_rows.h"

#include <set>

#include "source_error.h"
#include "source_values.h"

namespace {

// Parses the note first and then the other columns by their form. The repeat count goes back
// through a reference because it belongs to the source line, not to the row.
PatternRow ParseRow(const std::string& path, const SourceLine& line, const RowDialect& dialect,
                    int& repeat) {
  PatternRow row;
  row.line = line.number;
  repeat = 1;
  const ValueSite site{path, line.number};
  const std::string& first = line.tokens[0];
  if (first == "---") {
    row.note = RowNote::kNone;
  } else if (first == "===") {
    row.note = RowNote::kRelease;
  } else {
    row.note = RowNote::kPitch;
    row.midi = ParseNote(site, first);
  }
  for (size_t i = 1; i < line.tokens.size(); ++i) {
    const std::string& token = line.tokens[i];
    int value = 0;
    // A '..' leaves the instrument at -1, which differs from choosing instrument 00.
    if (token == "..") continue;
    if (TryParseHex(token, 2, value)) {
      // Two bare hex digits count as an instrument only in the second token; later ones are
      // refused rather than guessed at.
      if (i != 1) FailAt(path, line.number, "the instrument column comes right after the note");
      if (value > dialect.max_instrument)
        FailAt(path, line.number, "instrument " + token + " is above the format's highest");
      row.instrument = value;
    } else if (token == "brk") {
      row.pattern_break = true;
    } else if (token[0] == 'v' && token.size() >= 2 &&
               TryParseHex(token.substr(1), token.size() - 1, value) &&
               static_cast<int>(token.size()) - 1 <= dialect.volume_digits) {
      // One digit in a two-digit dialect applies to both nibbles.
      row.volume = (dialect.volume_digits == 2 && token.size() == 2) ? value * 0x11 : value;
    } else if (token[0] == 's' && token.size() >= 2 && token.size() <= 3 &&
               TryParseHex(token.substr(1), token.size() - 1, value)) {
      if (!dialect.speed_allowed) FailAt(path, line.number, "this format has no speed column");
      if (value < 1 || value > 0x7f) FailAt(path, line.number, "speed must be 01 to 7f");
      row.speed = value;
    } else if (token[0] == '*' && token.size() >= 2) {
      repeat = ParseNumber(site, token.substr(1), 1, 256);
    } else {
      FailAt(path, line.number, "cannot read '" + token + "' in a pattern row");
    }
  }
  if (row.speed >= 0 && row.pattern_break)
    FailAt(path, line.number, "a row holds a speed or a break, not both");
  // Tested after all columns are read, because something that makes the row non-empty may come
  // after the '*COUNT' token.
  if (repeat > 1 && !row.IsEmpty())
    FailAt(path, line.number, "only an empty row ('---') can be repeated with *COUNT");
  return row;
}

}  // namespace

std::vector<PatternSource> ReadPatterns(const SourceFile& file, const RowDialect& dialect) {
  std::vector<PatternSource> patterns;
  std::set<int> numbers;
  std::set<std::string> names;
  for (const SourceBlock& block : file.blocks) {
    const SourceLine& head = block.head;
    // Blocks of other kinds are passed over here; ReadSong, for one, looks for its own among them.
    if (head.tokens[0] != "pattern") continue;
    if (head.tokens.size() < 2 || head.tokens.size() > 3)
      FailAt(file.path, head.number, "write 'pattern NUMBER [NAME]'");
    PatternSource pattern;
    pattern.line = head.number;
    pattern.number =
        ParseNumber(ValueSite{file.path, head.number}, head.tokens[1], 0, dialect.max_pattern);
    if (head.tokens.size() == 3) pattern.name = head.tokens[2];
    // insert() reports false when the number is already present, so one call both tests and
    // records it.
    if (!numbers.insert(pattern.number).second)
      FailAt(file.path, head.number, "pattern " + head.tokens[1] + " is defined twice");
    // Unnamed patterns skip the name check; otherwise the second one would clash with the first.
    if (!pattern.name.empty() && !names.insert(pattern.name).second)
      FailAt(file.path, head.number, "pattern name '" + pattern.name + "' is used twice");
    for (const SourceLine& line : block.body) {
      int repeat = 1;
      const PatternRow row = ParseRow(file.path, line, dialect, repeat);
      // Repeated rows are full copies with the same source line, so an error in any of them points
      // to the line that was written. '--- *16' adds 16 rows.
      for (int i = 0; i < repeat; ++i) pattern.rows.push_back(row);
    }
    patterns.push_back(std::move(pattern));
  }
  return patterns;
}

// Works on the untransposed pitch; transposition is checked where the song lines are laid out.
int InstrumentNote(const std::string& path, const PatternRow& row, int instrument,
                   const std::map<int, int>& base_midi, int first_note) {
  const auto base = base_midi.find(instrument);
  if (base == base_midi.end())
    FailAt(path, row.line, "instrument " + std::to_string(instrument) + " is not defined");
  // The base pitch is note 1, not 0: with base 48, MIDI note 60 becomes 13.
  const int note = row.midi - base->second + 1;
  // A first_note of 0 also admits the pitch one semitone below the base. The upper limit of 63 is
  // the pitch base + 62, which is what the message prints.
  if (note < first_note || note > 63)
    FailAt(path, row.line,
           NoteName(row.midi) + " is outside the range of instrument " +
               std::to_string(instrument) + " (" + NoteName(base->second - 1 + first_note) +
               " to " + NoteName(base->second + 62) + ")");
  return note;
}
