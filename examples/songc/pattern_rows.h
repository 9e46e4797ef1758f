// Pattern blocks: one source line per row, as in a tracker.
//
//   NOTE [INSTRUMENT] [vVOLUME] [sSPEED] [brk] [*COUNT]
//
// NOTE is a note name ("C-4", "F#3"), "---" (no note) or "===" (silence the channel: a note on
// an instrument that does not exist). INSTRUMENT is two hex digits or "..". vVOLUME and sSPEED
// are hex digits. "brk" ends the song line after this row. "*COUNT" repeats an empty row.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "source_text.h"

enum class RowNote { kNone, kPitch, kRelease };

struct PatternRow {
  int line = 0;
  RowNote note = RowNote::kNone;
  int midi = 0;
  int instrument = -1;  // -1: none given
  int volume = -1;      // -1: none given
  int speed = -1;       // -1: none given
  bool pattern_break = false;

  bool IsEmpty() const {
    return note == RowNote::kNone && instrument < 0 && volume < 0 && speed < 0 && !pattern_break;
  }
};

struct PatternSource {
  int line = 0;
  int number = 0;
  std::string name;
  std::vector<PatternRow> rows;
};

// What a format allows in its rows.
struct RowDialect {
  int volume_digits;   // 2 for TMC (primary and secondary attenuation), 1 for MPT
  bool speed_allowed;  // TMC only
  int max_pattern;     // highest pattern number
  int max_instrument;  // highest instrument number
};

// Parses every "pattern" block of the file; pattern numbers and names must be unique.
std::vector<PatternSource> ReadPatterns(const SourceFile& file, const RowDialect& dialect);

// The note number of a row's pitch on `instrument`, whose note number 1 sounds at
// base_midi[instrument]; fails when the instrument is not defined or the note falls outside
// first_note to 63.
int InstrumentNote(const std::string& path, const PatternRow& row, int instrument,
                   const std::map<int, int>& base_midi, int first_note);
