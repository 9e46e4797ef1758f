// Loading TMC modules: refusals, the tables resolved from the block, song length in lines,
// the song name and the file-information title.
#include <gtest/gtest.h>

#include <cstring>

#include "golden.h"
#include "tmc_player.h"
#include "tmc_song_writer.h"
#include "tmc_state.h"
#include "tmc_test_state.h"

namespace {

// Checks what loading a module leaves in the player state, and that a refused file leaves nothing
// behind. Tests start from OneLineSong, change a field or raw bytes of the written file, and load
// the result through LoadTmc, LoadTmcBytes or tmc_LoadFile. The fixture's s holds one module at a
// time, so tmc_Free must come before a second load. tmc_GetFileInfoName is tested beside the
// loader because it reads a title straight from a file and accepts some files that the loader
// refuses.
class TmcLoader : public TmcTest {};

TmcSong OneLineSong() {
  TmcSong song;
  song.lines = {AllChannels(kNoPattern)};
  song.instruments[0] = TmcInstrument().AllSteps(0xa8, 0x08);
  return song;
}

TEST_F(TmcLoader, SongNameIsNoneUntilLoadedAndAfterFree) {
  EXPECT_STREQ(tmc_GetSongName(s), "none");
  TmcSong song = OneLineSong();
  song.name = "LOADED";
  ASSERT_EQ(LoadTmc(s, song), 0);
  // The name comes back at its full width of 30 characters: 6 letters and 24 spaces.
  EXPECT_STREQ(tmc_GetSongName(s), "LOADED                        ");
  tmc_Free(s);
  EXPECT_STREQ(tmc_GetSongName(s), "none");
  EXPECT_EQ(s.TMCData, nullptr);
  tmc_Free(s);  // freeing with nothing loaded does nothing
  EXPECT_STREQ(tmc_GetSongName(s), "none");
}

TEST_F(TmcLoader, NameBytesAreCopiedUntrimmed) {
  TmcSong song = OneLineSong();
  // 6 bytes, 23 spaces and the Z make 30. The Z sits in the last place, so it shows whether a
  // reader takes 30 bytes or 29. The control and high bytes must pass through unchanged.
  song.name = std::string("A\x01\x7f\xe9  ") + std::string(23, ' ') + "Z";
  ASSERT_EQ(song.name.size(), 30u);
  const TempSong file(song.File(), ".tmc");
  ASSERT_EQ(tmc_LoadFile(s, file.name().c_str()), 0);
  EXPECT_EQ(std::string(tmc_GetSongName(s)), song.name);

  // A file that is not loaded shows only the first 29 bytes.
  char title[40];
  // The filler shows how far the call writes: the terminator belongs at index 29 and index 30 must
  // keep its '#'.
  std::memset(title, '#', sizeof title);
  ASSERT_EQ(tmc_GetFileInfoName(file.name().c_str(), title), 0);
  EXPECT_EQ(std::string(title), song.name.substr(0, 29));
  EXPECT_EQ(title[29], 0);
  EXPECT_EQ(title[30], '#');
}

TEST_F(TmcLoader, SecondLoadKeepsTheFirstModule) {
  TmcSong first = OneLineSong();
  first.name = "FIRST";
  TmcSong second = OneLineSong();
  second.name = "SECOND";
  ASSERT_EQ(LoadTmc(s, first), 0);
  // Kept to prove that the refused load neither frees nor replaces the block in use.
  const uint8_t* data = s.TMCData;
  EXPECT_EQ(LoadTmc(s, second), -1);
  EXPECT_EQ(s.TMCData, data);
  EXPECT_STREQ(tmc_GetSongName(s), "FIRST                         ");
}

TEST_F(TmcLoader, ResolvesAddressesAndAbsentEntries) {
  TmcSong song = OneLineSong();
  // Addresses in the file count from this value, so the loader must subtract it to find a place in
  // the block. Its low byte isn't zero, so both address bytes matter.
  song.begin = 0x2345;
  song.instruments[5] = TmcInstrument().Set(0, 0x5a);
  song.patterns[9] = Stream({Note(0x10), Empty(62)});
  ASSERT_EQ(LoadTmc(s, song), 0);
  EXPECT_EQ(s.TMCInstrument[5].given, s.TMCData + song.InstrumentPosition(5));
  EXPECT_EQ(ReadBounded(s.TMCInstrument[5], 0), 0x5a);
  EXPECT_EQ(s.TMCPattern[9].given, s.TMCData + song.PatternPosition(9));
  EXPECT_EQ(ReadBounded(s.TMCPattern[9], 0), 0x10);
  // Absent entries resolve to the constant empty records.
  EXPECT_EQ(s.TMCInstrument[6].given, TMCEmptyInstrument);
  for (int k = 0; k < 80; ++k) EXPECT_EQ(ReadBounded(s.TMCInstrument[6], k), 0);
  EXPECT_EQ(s.TMCPattern[10].given, TMCEmptyPattern);
  EXPECT_EQ(ReadBounded(s.TMCPattern[10], 0), 0xff);
}

struct SongTableCase {
  const char* what;
  std::vector<TmcLine> lines;
  // Counts the lines in the table, including those after an end line, while real_song_length is
  // the index of the first end line, or the same count if there is none.
  int song_length;
  int real_song_length;
};

void PrintTo(const SongTableCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcSongTable : public TmcLoader, public testing::WithParamInterface<SongTableCase> {};

TEST_P(TmcSongTable, LengthInLinesAndFirstEndLine) {
  TmcSong song = OneLineSong();
  song.lines = GetParam().lines;
  ASSERT_EQ(LoadTmc(s, song), 0);
  EXPECT_EQ(s.TMCSongLength, GetParam().song_length);
  EXPECT_EQ(tmc_GetRealSongLength(s), GetParam().real_song_length);
}

TmcLine EndMarkOnChannel(int channel) {
  // Bit 7 of a single channel's pattern byte is enough to make an end line; the other channels
  // keep their default entries.
  return TmcLine().On(channel, 0x80);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcSongTable,
    testing::Values(SongTableCase{"no_end_line", {TmcLine(), TmcLine(), TmcLine()}, 3, 3},
                    SongTableCase{"end_line_first", {EndLine(), TmcLine(), TmcLine()}, 3, 0},
                    SongTableCase{"lowest_end_line_counts",
                                  {TmcLine(), TmcLine(), EndMarkOnChannel(7), TmcLine(), EndLine()},
                                  5,
                                  2},
                    SongTableCase{
                        "any_channel_marks_the_end", {TmcLine(), EndMarkOnChannel(3)}, 2, 1},
                    SongTableCase{"no_lines", {}, 0, 0}),
    [](const testing::TestParamInfo<SongTableCase>& c) { return std::string(c.param.what); });

TEST_F(TmcLoader, SongTableEndsAtTheLowestInstrument) {
  TmcSong song = OneLineSong();
  song.lines = {TmcLine(), TmcLine(), TmcLine(), TmcLine()};
  // A second record whose address can be moved. Instrument 0 stays behind the table, so the loader
  // must look for the lowest address and not just take the first instrument's.
  song.instruments[1] = TmcInstrument();
  ASSERT_EQ(LoadTmc(s, song), 0);
  EXPECT_EQ(s.TMCSongLength, 4);
  tmc_Free(s);

  // The same block with instrument 1 moved to line 2's place: the table ends there.
  Bytes block = song.Block();
  const int address = song.begin + 0x1a0 + 2 * 16;
  block[0x21] = static_cast<uint8_t>(address);
  block[0x61] = static_cast<uint8_t>(address >> 8);
  ASSERT_EQ(LoadTmcBytes(s, TmcFile(song.begin, block)), 0);
  EXPECT_EQ(s.TMCSongLength, 2);
}

struct TempoCase {
  uint8_t speed;
  uint8_t fpj;
  // (speed + 1) x FPJ, with FPJ 0 counted as 1: speed 5 at FPJ 2 gives 12. The largest case,
  // 65280, doesn't fit in a byte.
  int tempo;
  int reported_fpj;
};

class TmcTempo : public TmcLoader, public testing::WithParamInterface<TempoCase> {};

TEST_P(TmcTempo, TempoIsSpeedPlusOneTimesCallsPerFrame) {
  TmcSong song = OneLineSong();
  song.speed = GetParam().speed;
  song.fpj = GetParam().fpj;
  ASSERT_EQ(LoadTmc(s, song), 0);
  EXPECT_EQ(s.TMCPlayWalk.Tempo, GetParam().tempo);
  EXPECT_EQ(tmc_GetFPJ(s), GetParam().reported_fpj);
  tmc_Reset(s);
  // Checked again because tmc_Reset must restore the tempo as well as the load does.
  EXPECT_EQ(s.TMCPlayWalk.Tempo, GetParam().tempo);
}

// A calls-per-frame byte of 0 plays as 1.
INSTANTIATE_TEST_SUITE_P(Cases, TmcTempo,
                         testing::Values(TempoCase{0, 1, 1, 1}, TempoCase{5, 2, 12, 2},
                                         TempoCase{255, 255, 256 * 255, 255},
                                         TempoCase{3, 0, 4, 1}));

struct RefusalCase {
  const char* what;
  Bytes file;
  // 0 where the load header and name can still be read although the loader refuses the block,
  // otherwise -1.
  int info_result;  // tmc_GetFileInfoName on the same file
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.what;
}

Bytes ValidFile() {
  return OneLineSong().File();
}

// Takes the file by value, so calls can be nested to change several bytes. The index must lie
// inside the file, as it isn't checked.
Bytes WithByte(Bytes file, size_t at, uint8_t value) {
  file[at] = value;
  return file;
}

Bytes Cut(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

class TmcRefusal : public TmcLoader, public testing::WithParamInterface<RefusalCase> {};

TEST_P(TmcRefusal, RefusesAndKeepsNothing) {
  const TempSong file(GetParam().file, ".tmc");
  EXPECT_EQ(tmc_LoadFile(s, file.name().c_str()), -1);
  EXPECT_EQ(s.TMCData, nullptr);
  EXPECT_STREQ(tmc_GetSongName(s), "none");
  char title[32] = "untouched";
  EXPECT_EQ(tmc_GetFileInfoName(file.name().c_str(), title), GetParam().info_result);
  // A failed title read must leave the caller's buffer as it was.
  if (GetParam().info_result < 0) {
    EXPECT_STREQ(title, "untouched");
  }
  // The player is still free to load a good module.
  EXPECT_EQ(LoadTmcBytes(s, ValidFile()), 0);
}

// The file starts with two 0xff bytes, the first address and the last address, low byte first; the
// block follows at offset 6. A block of 0x19f bytes is one short of the smallest that loads.
// Cutting at 6 + 28 leaves one byte too few for the 29-byte title.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmcRefusal,
    testing::Values(
        RefusalCase{"empty_file", {}, -1}, RefusalCase{"one_marker_byte", {0xff}, -1},
        RefusalCase{"wrong_marker", WithByte(ValidFile(), 1, 0xfe), -1},
        RefusalCase{"cut_in_load_header", Cut(ValidFile(), 5), -1},
        // Last address 0x3f00, below the first (0x4000).
        RefusalCase{"end_below_begin", WithByte(WithByte(ValidFile(), 4, 0x00), 5, 0x3f), 0},
        RefusalCase{"block_shorter_than_declared", Cut(ValidFile(), ValidFile().size() - 1), 0},
        RefusalCase{"block_too_short_for_the_tables", TmcFile(0x4000, Bytes(0x19f, 0x20)), 0},
        RefusalCase{"name_cut_short", Cut(ValidFile(), 6 + 28), -1}),
    [](const testing::TestParamInfo<RefusalCase>& c) { return std::string(c.param.what); });

TEST_F(TmcLoader, RefusesMissingFile) {
  EXPECT_EQ(tmc_LoadFile(s, "/nonexistent/dir/song.tmc"), -1);
  char title[32] = "untouched";
  EXPECT_EQ(tmc_GetFileInfoName("/nonexistent/dir/song.tmc", title), -1);
  EXPECT_STREQ(title, "untouched");
}

TEST_F(TmcLoader, SmallestBlockLoads) {
  // Just the header and address tables: no song line, nothing to play.
  ASSERT_EQ(LoadTmcBytes(s, TmcFile(0x4000, Bytes(0x1a0, 0))), 0);
  EXPECT_EQ(s.TMCSongLength, 0);
  tmc_Reset(s);
  // Accepts either negative end result, since the point is just that an empty song doesn't play.
  EXPECT_LT(tmc_PlayerCall(s), 0);
}

}  // namespace
