// Sources that songc must refuse, each with a message that names the file, the line and the
// fault, instead of a song that would play wrong.
#include <gtest/gtest.h>

#include "songc_fixture.h"
#include "source_error.h"

namespace {

// One faulty source and a part of the message it must raise. The path is the name the compiler is
// given, so it is also what the message quotes; no such file is read.
struct ErrorCase {
  const char* name;
  std::string path;
  std::string text;
  std::string message;  // the whole message must contain this
};

TEST(SongcErrors, RefusedWithFileLineAndReason) {
  const ErrorCase cases[] = {
      {"note below the instrument's range", "t.tmcs", TmcSource("B-2 01"),
       "t.tmcs:5: B-2 is outside the range of instrument 1 (C-3 to D-8)"},
      {"note without an instrument", "t.tmcs", TmcSource("C-3"),
       "t.tmcs:5: the note has no instrument in this pattern"},
      {"rows after a break", "t.tmcs", TmcSource("--- brk\nC-3 01"), "t.tmcs:6: rows after"},
      {"speed and break on one row", "t.tmcs", TmcSource("--- s03 brk"), "not both"},
      {"transposition beyond the note range", "t.tmcs",
       TmcSource("C-3 01", "", "p+63 -- -- -- -- -- -- --"), "outside note numbers 1 to 63"},
      {"undefined instrument", "t.tmcs", TmcSource("C-3 02"), "instrument 2 is not defined"},
      {"MPT directive in a TMC source", "t.tmcs", TmcSource("C-3 01", "tempo 5"),
       "'tempo' is not a TMC directive"},
      {"TMC speed in an MPT row", "t.mpts", MptSource("C-3 01 s03"), "no speed column"},
      {"MPT volume without a note", "t.mpts", MptSource("--- v5"), "belongs to a note"},
      {"MPT note and break on one row", "t.mpts", MptSource("C-3 01 brk"), "not both"},
      {"MPT pattern longer than the song's rows", "t.mpts", MptSource("--- *17"),
       "longer than the song's 16 rows"},
      {"MPT data with a segment marker", "t.mpts",
       MptSource("C-3 01", "instrument 2 b\n  env AF\n  arp -1 -1"), "two 0xff bytes"},
      {"MPT instrument on an undefined table", "t.mpts",
       MptSource("C-3 01", "instrument 2 b\n  env AF\n  table 3"), "table 3 is not defined"},
      {"too many command values", "t.mpts",
       MptSource("C-3 01",
                 "instrument 2 b\n  env AF/1=1 AF/1=2 AF/1=3 AF/1=4 AF/1=5 AF/1=6 "
                 "AF/1=7 AF/1=8 AF/1=9"),
       "more than 8 command values"},
      {"song without an end", "t.tmcs",
       "format tmc\ninstrument 1 a\n  env AF0\npattern 0 p\nsong\n  line p -- -- -- -- -- -- --\n",
       "needs an 'end'"},
      {"line with too few entries", "t.mpts", MptSource("C-3 01", "", "p --"),
       "a line names 4 channel entries"},
      {"unknown pattern in the song", "t.mpts", MptSource("C-3 01", "", "p q -- --"),
       "no pattern 'q'"},
      {"no format", "t.tmcs", "title \"x\"\n", "needs 'format tmc' or 'format mpt'"},
      {"unknown directive", "t.tmcs", "format tmc\nbogus 1\n", "t.tmcs:2: unknown directive"},
      {"unterminated title", "t.tmcs", "format tmc\ntitle \"x\n", "without closing quote"},
      {"bad envelope step", "t.tmcs", TmcSource("C-3 01", "instrument 2 b\n  env AF"),
       "three hex digits"},
      {"number out of range", "t.tmcs", TmcSource("C-3 01", "fpj 0"), "outside 1 to 255"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only SourceError is caught here. Another exception type leaves the loop and fails the test
    // as a whole, without trying the cases after it.
    try {
      Compile(c.path, c.text);
      // Reached only when Compile returns normally. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "compiled without an error";
    } catch (const SourceError& error) {
      // A substring match lets a case pin just the part that matters, with or without file and
      // line; the full text is printed on a mismatch.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
