#include "mpt_pattern.h"

#include "source_error.h"
#include "source_values.h"

namespace {

bool IsEvent(const PatternRow& row) {
  return row.note != RowNote::kNone || row.pattern_break;
}

}  // namespace

MptPatternStream EncodeMptPattern(const PatternSource& pattern, const MptPatternContext& context) {
  const std::string& path = context.path;
  const int total = context.rows;
  if (static_cast<int>(pattern.rows.size()) > total)
    FailAt(path, pattern.line,
           "the pattern is longer than the song's " + std::to_string(total) + " rows");
  std::vector<PatternRow> rows = pattern.rows;
  rows.resize(total);
  for (const PatternRow& row : rows) {
    if (row.volume >= 0 && row.note != RowNote::kPitch)
      FailAt(path, row.line, "an MPT volume belongs to a note");
    if (row.pattern_break && row.note != RowNote::kNone)
      FailAt(path, row.line,
             "an MPT row holds a note or a break, not both: put the break on "
             "another channel");
  }

  MptPatternStream out;
  auto put = [&out](int byte) { out.bytes.push_back(static_cast<uint8_t>(byte)); };
  int rest_count = 0;  // the channel's empty-row count, 0 at the start of a position
  int selected = -1;   // instrument chosen since the position began
  int named = -1;      // instrument named last in the instrument column
  auto set_rest = [&](int count) {
    if (count != rest_count) put(0x80 + count);
    rest_count = count;
  };
  int r = 0;
  while (r < total) {
    const PatternRow& row = rows[r];
    if (row.instrument >= 0) named = row.instrument;
    if (!IsEvent(row)) {
      int run = 1;
      while (r + run < total && run < 64 && !IsEvent(rows[r + run])) {
        if (rows[r + run].instrument >= 0) named = rows[r + run].instrument;
        ++run;
      }
      set_rest(run - 1);
      put(0xfe);
      r += run;
      continue;
    }
    if (row.pattern_break) {
      for (int later = r + 1; later < total; ++later)
        if (IsEvent(rows[later])) FailAt(path, rows[later].line, "rows after a 'brk' never play");
      put(0xe0);
      break;
    }
    int following = 0;
    while (r + 1 + following < total && following < 63 && !IsEvent(rows[r + 1 + following]))
      ++following;
    int note = 0;
    if (row.note == RowNote::kPitch) {
      if (named < 0) FailAt(path, row.line, "the note has no instrument in this pattern");
      note = InstrumentNote(path, row, named, context.base_midi, 0);
      if (note < out.lowest_note) out.lowest_note = note;
      if (note > out.highest_note) out.highest_note = note;
      if (named != selected) put(0x40 + named);
      selected = named;
    } else if (selected >= 0) {
      // A release after an instrument choice needs an instrument that does not exist; before
      // any choice the channel already plays the empty one.
      put(0x40 + context.empty_instrument);
      selected = context.empty_instrument;
    }
    // The instrument column of the rows this note rests over still counts for later notes.
    for (int k = 1; k <= following; ++k)
      if (rows[r + k].instrument >= 0) named = rows[r + k].instrument;
    set_rest(following);
    if (row.volume >= 0) put(0xc0 + row.volume);
    put(note);
    r += 1 + following;
  }
  return out;
}
