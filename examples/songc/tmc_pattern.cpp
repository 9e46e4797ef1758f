/*
 * Encodes a pattern's rows as a byte stream in which runs of empty rows are packed into single
 * bytes. EncodeTmcPattern counts empty rows in the Encoder and flushes the count before it writes
 * anything else, so the bytes stay in row order. Along the way it tracks the selected instrument
 * and the current volume, and records the range of notes for the later transposition check.
 */
#include "tmc_pattern.h"

#include "source_error.h"
#include "source_values.h"

namespace {

constexpr int kRowsPerPattern = 64;

struct Encoder {
  TmcPatternStream stream;
  int empty_run = 0;  // empty rows not written yet

  // A run is written as 0xc0 plus its length less one: 10 empty rows give 0xc9, and 64, the most
  // one byte holds, give 0xff.
  void FlushEmptyRows() {
    while (empty_run > 0) {
      const int rows = empty_run > 64 ? 64 : empty_run;
      stream.bytes.push_back(static_cast<uint8_t>(0xc0 | (rows - 1)));
      empty_run -= rows;
    }
  }
  void Put(int byte) { stream.bytes.push_back(static_cast<uint8_t>(byte)); }
};

}  // namespace

TmcPatternStream EncodeTmcPattern(const PatternSource& pattern, const TmcPatternContext& context) {
  const std::string& path = context.path;
  if (pattern.rows.size() > kRowsPerPattern)
    FailAt(path, pattern.line, "a TMC pattern has 64 rows at most");
  Encoder out;
  int selected = -1;   // instrument selected by this stream so far
  int named = -1;      // instrument named last in the instrument column
  int sub_volume = 0;  // volume byte in force for notes without a volume column
  bool ended = false;
  for (const PatternRow& row : pattern.rows) {
    if (ended) FailAt(path, row.line, "rows after a 'brk' row never play");
    if (row.IsEmpty()) {
      ++out.empty_run;
      continue;
    }
    out.FlushEmptyRows();
    // Kept apart from selected, because a release switches the stream to the empty instrument; the
    // next note without an instrument column then selects the named one again.
    if (row.instrument >= 0) named = row.instrument;
    int wanted = row.instrument;
    if (row.note == RowNote::kPitch) {
      if (named < 0) FailAt(path, row.line, "the note has no instrument in this pattern");
      wanted = named;
    } else if (row.note == RowNote::kRelease) {
      wanted = context.empty_instrument;
    }
    if (wanted >= 0 && wanted != selected) {
      out.Put(0x80 | wanted);
      selected = wanted;
    }
    int note = 0;
    if (row.note == RowNote::kPitch) {
      note = InstrumentNote(path, row, named, context.base_midi, 1);
      if (note < out.stream.lowest_note) out.stream.lowest_note = note;
      if (note > out.stream.highest_note) out.stream.highest_note = note;
    } else if (row.note == RowNote::kRelease) {
      // A release is note 1 on the empty instrument. It stays out of the lowest and highest notes,
      // so it does not restrict transposition.
      note = 1;
    }
    if (row.volume >= 0) sub_volume = row.volume;
    const bool timing = row.speed >= 0 || row.pattern_break;
    // A speed byte of 0 stands for the pattern break, which therefore takes precedence over a
    // speed in the same row.
    const int speed_byte = row.pattern_break ? 0 : row.speed;
    if (note != 0) {
      if (timing) {
        out.Put(0x40 | note);
        out.Put(speed_byte);
      } else {
        out.Put(note);
      }
      out.Put(sub_volume);
    } else if (timing) {
      out.Put(0x40);
      if (row.volume >= 0) {
        // Without a note, bit 0x80 of the speed byte tells that a volume byte follows: speed 4
        // with a volume is written as 0x40, 0x84, volume.
        out.Put(0x80 | speed_byte);
        out.Put(sub_volume);
      } else {
        out.Put(speed_byte);
      }
    } else if (row.volume >= 0) {
      out.Put(0x00);
      out.Put(sub_volume);
    } else {
      // An instrument selection alone: the row itself is empty.
      ++out.empty_run;
    }
    ended = row.pattern_break;
  }
  // Fills up to 64 rows, so a pattern of 3 rows gets 61 more empty ones. After a break nothing is
  // added.
  if (!ended) out.empty_run += kRowsPerPattern - static_cast<int>(pattern.rows.size());
  out.FlushEmptyRows();
  return out.stream;
}
