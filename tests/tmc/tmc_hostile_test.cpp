// Bad TMC files: each is refused, or plays with every read inside its block to a bounded end,
// and its length and seeks stay finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "golden.h"
#include "played_calls.h"
#include "tmc_player.h"
#include "tmc_song_writer.h"
#include "tmc_state.h"
#include "tmc_test_state.h"

namespace {

TmcInstrument Tone() {
  return TmcInstrument().AllSteps(0xa8, 0x08);
}

class TmcHostile : public TmcTest {
 protected:
  // Plays from a reset to the end; returns the calls that returned 0.
  int PlayToEnd(int limit = 10000000) {
    tmc_Reset(s);
    int calls = 0;
    while (calls < limit && tmc_PlayerCall(s) == 0) ++calls;
    return calls;
  }
  // Player calls from where the song stands.
  std::vector<PlayedCall> PlayCalls(int count) {
    std::vector<PlayedCall> calls;
    for (int k = 0; k < count; ++k) {
      const int result = tmc_PlayerCall(s);
      calls.push_back({result, TmcTraceLine(s)});
    }
    return calls;
  }
};

// A run reads the block bytes that its offsets reach, wherever its byte 0 lies, and the
// stand-in byte at every other offset.
TEST(TmcRuns, ReadTheBlockBytesTheirOffsetsReach) {
  const uint8_t block[4] = {0x10, 0x11, 0x12, 0x13};
  struct Case {
    int start;
    uint32_t offset;
    uint8_t read;
  };
  for (const Case test :
       {Case{0, 0, 0x10}, Case{0, 3, 0x13}, Case{0, 4, 0xee}, Case{0, 0xffffffff, 0xee},
        Case{-2, 0, 0xee}, Case{-2, 1, 0xee}, Case{-2, 2, 0x10}, Case{-2, 5, 0x13},
        Case{-2, 6, 0xee}, Case{-65535, 65535, 0x10}, Case{3, 0, 0x13}, Case{3, 1, 0xee},
        Case{4, 0, 0xee}, Case{65535, 0, 0xee}}) {
    const BoundedBytes run = BoundedRunOf(block, 4, test.start, 0xee);
    EXPECT_EQ(ReadBounded(run, test.offset), test.read) << test.start << " + " << test.offset;
  }
}

struct HostileCase {
  const char* file;
  bool loads;
  int info_result;  // tmc_GetFileInfoName
};
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.file;
}

class TmcHostileFile : public TmcHostile, public testing::WithParamInterface<HostileCase> {};

TEST_P(TmcHostileFile, RefusedOrPlayedToABoundedEnd) {
  const std::string path = HostileDir() + "/" + GetParam().file;
  char title[32] = "untouched";
  EXPECT_EQ(tmc_GetFileInfoName(path.c_str(), title), GetParam().info_result);
  if (!GetParam().loads) {
    EXPECT_EQ(tmc_LoadFile(s, path.c_str()), -1);
    EXPECT_EQ(s.TMCData, nullptr);
    EXPECT_STREQ(tmc_GetSongName(s), "none");
    return;
  }
  ASSERT_EQ(tmc_LoadFile(s, path.c_str()), 0);
  EXPECT_GE(tmc_GetFPJ(s), 1);
  const int length_ms = tmc_GetRealSongLengthInMs(s);
  // Continuous play from the start, with the random generator at its start as in a fresh
  // process: the calls of the length play, then the song ends and stays ended with the
  // registers of its last call.
  SeedSongRandom(random, 1);
  const int calls = PlayToEnd();
  EXPECT_EQ(static_cast<int64_t>(calls) * 20 / tmc_GetFPJ(s), length_ms);
  SeedSongRandom(random, 1);
  tmc_Reset(s);
  const std::string reset_registers = TmcTraceLine(s);
  const std::vector<PlayedCall> played = PlayCalls(calls + 1);
  for (int k = 0; k < calls; ++k) ASSERT_EQ(played[k].result, 0) << "call " << k;
  const PlayedCall end = played.back();
  ASSERT_LT(end.result, 0);
  ASSERT_EQ(end.registers, calls == 0 ? reset_registers : played[calls - 1].registers);
  for (const PlayedCall& after : PlayCalls(50)) ASSERT_EQ(after, end);
  // A seek replays the calls before its target: the calls after it are those of continuous
  // play, and past the end, the end.
  for (const int32_t ms : {0, 1000, length_ms / 2, length_ms + 5000}) {
    SCOPED_TRACE(testing::Message() << "seek to " << ms << " ms");
    SeedSongRandom(random, 1);
    tmc_MakeJumpToMs(s, ms);
    const int64_t limit = static_cast<int64_t>(ms) * tmc_GetFPJ(s);
    const size_t skipped = limit > 0 ? static_cast<size_t>((limit - 1) / 20) : 0;
    const std::vector<PlayedCall> following = PlayCalls(100);
    for (size_t k = 0; k < following.size(); ++k) {
      ASSERT_EQ(following[k], played[std::min(skipped + k, played.size() - 1)]) << "call " << k;
    }
  }
  const int64_t calls_per_second = 50 * tmc_GetFPJ(s);
  const int64_t seek_calls = (2000 * tmc_GetFPJ(s) - 1) / 20;  // a seek to 2500 ms plays 2000
  tmc_Free(s);
  // Through the render loop and the emulator, as playback does: two seconds of sound, or the
  // whole song where it is shorter, and one second after a seek.
  const std::vector<int16_t> sound = RenderSong(path, 44100 * 2);
  EXPECT_NEAR(static_cast<double>(sound.size()),
              2.0 * static_cast<double>(RenderedFrames(calls, calls_per_second, 44100 * 2)), 2.0);
  const std::vector<int16_t> sought = RenderSong(path, 44100, 2500);
  const int64_t calls_left = std::max<int64_t>(calls - seek_calls, 0);
  EXPECT_NEAR(static_cast<double>(sought.size()),
              2.0 * static_cast<double>(RenderedFrames(calls_left, calls_per_second, 44100)), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Files, TmcHostileFile,
                         testing::Values(HostileCase{"bad_signature.tmc", false, -1},
                                         HostileCase{"cut_load_header.tmc", false, -1},
                                         HostileCase{"cut_song_header.tmc", false, 0},
                                         HostileCase{"empty_file.tmc", false, -1},
                                         HostileCase{"random_after_signature.tmc", false, 0},
                                         HostileCase{"tmc_end_below_begin.tmc", false, 0},
                                         HostileCase{"tmc_short_block.tmc", false, 0},
                                         HostileCase{"tmc_endless_pattern.tmc", true, 0},
                                         HostileCase{"tmc_fpj_zero.tmc", true, 0},
                                         HostileCase{"tmc_instr_outside.tmc", true, 0},
                                         HostileCase{"tmc_no_instrument.tmc", true, 0},
                                         HostileCase{"tmc_pattern_outside.tmc", true, 0},
                                         HostileCase{"tmc_short_pattern.tmc", true, 0}),
                         [](const testing::TestParamInfo<HostileCase>& c) {
                           std::string name = c.param.file;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(TmcHostile, FpjZeroPlaysAsOne) {
  ASSERT_EQ(tmc_LoadFile(s, (HostileDir() + "/tmc_fpj_zero.tmc").c_str()), 0);
  EXPECT_EQ(tmc_GetFPJ(s), 1);
  EXPECT_EQ(s.TMCPlayWalk.Tempo, ReadBounded(s.TMCSongInfo, kTmcSpeedOffset) + 1);
}

TEST_F(TmcHostile, NoInstrumentSongTableEndsAtTheBlock) {
  ASSERT_EQ(tmc_LoadFile(s, (HostileDir() + "/tmc_no_instrument.tmc").c_str()), 0);
  EXPECT_EQ(s.TMCSongLength, (s.TMCSize - 0x1a0) / 16);
}

struct TableEndCase {
  const char* what;
  Bytes trailer;  // bytes after the song table: part of a line
  int result;
};
void PrintTo(const TableEndCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcTableEnd : public TmcHostile, public testing::WithParamInterface<TableEndCase> {};

TEST_P(TmcTableEnd, SongTablePastTheBlockEndsAtTheBlock) {
  // No instrument: the song table would run on for thousands of lines.
  TmcSong song;
  song.lines = {TmcLine(), TmcLine()};
  song.trailer = GetParam().trailer;
  ASSERT_EQ(LoadTmc(s, song), 0);
  EXPECT_EQ(s.TMCSongLength, 2);
  EXPECT_EQ(tmc_GetRealSongLength(s), 2);
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), 128 * 20);
  EXPECT_EQ(PlayToEnd(), 128);
  // The line after the table lies partly past the block; its missing bytes read as 0.
  EXPECT_EQ(tmc_PlayerCall(s), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcTableEnd,
    testing::Values(TableEndCase{"half_a_line_without_end_mark", Bytes(8, 0x7f), -1},
                    TableEndCase{"end_mark_inside", {0x00, 0x00, 0x00, 0x80}, -2},
                    TableEndCase{"nothing", {}, -1},
                    TableEndCase{"almost_a_line", Bytes(15, 0x01), -1}),
    [](const testing::TestParamInfo<TableEndCase>& c) { return std::string(c.param.what); });

// Points instrument or pattern `entry` of the block's address tables at `address`.
void SetAddress(Bytes& block, int table_low, int table_high, int entry, int address) {
  block[table_low + entry] = static_cast<uint8_t>(address);
  block[table_high + entry] = static_cast<uint8_t>(address >> 8);
}

TEST_F(TmcHostile, InstrumentRecordPastTheBlockReadsZeros) {
  // Instrument 1 starts 10 bytes before the block end: three envelope steps and the first
  // byte of a fourth; the rest of its record, AUDCTL included, reads as 0.
  TmcSong song;
  song.lines = {TmcLine().On(0, 1)};
  song.patterns[1] = Stream({Select(1), Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  song.trailer = {0xa8, 0x08, 0x00, 0xa8, 0x08, 0x00, 0xa8, 0x08, 0x00, 0xc7};
  Bytes block = song.Block();
  block[song.InstrumentPosition(0) + 0x48] = 0x01;  // a present record's AUDCTL would show
  SetAddress(block, 0x20, 0x60, 1, song.begin + static_cast<int>(block.size()) - 10);
  ASSERT_EQ(LoadTmcBytes(s, TmcFile(song.begin, block)), 0);
  tmc_Reset(s);
  for (int call = 1; call <= 3; ++call) {
    ASSERT_EQ(tmc_PlayerCall(s), 0);
    EXPECT_EQ(s.TMCAUDCV[0], 0xa8) << "call " << call;
    EXPECT_EQ(s.TMCAUDCTLV[0], 0x00) << "call " << call;
  }
  ASSERT_EQ(tmc_PlayerCall(s), 0);
  EXPECT_EQ(s.TMCAUDCV[0], 0xc7);
  ASSERT_EQ(tmc_PlayerCall(s), 0);
  EXPECT_EQ(s.TMCAUDCV[0], 0x00);
  EXPECT_EQ(PlayToEnd(), 64);
}

struct InstrumentAddressCase {
  const char* what;
  int address;  // of instrument 1, the lowest
  int song_length;
};
void PrintTo(const InstrumentAddressCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcInstrumentAddress : public TmcHostile,
                             public testing::WithParamInterface<InstrumentAddressCase> {};

TEST_P(TmcInstrumentAddress, AddressOutsideTheBlockPlaysSafely) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1), TmcLine().On(0, 1)};
  song.patterns[1] = Stream({Select(1), Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  Bytes block = song.Block();
  SetAddress(block, 0x20, 0x60, 1, GetParam().address);
  ASSERT_EQ(LoadTmcBytes(s, TmcFile(song.begin, block)), 0);
  EXPECT_EQ(s.TMCSongLength, GetParam().song_length);
  EXPECT_EQ(PlayToEnd(), GetParam().song_length * 64);
  EXPECT_EQ(s.TMCAUDCV[0], 0x00);  // a record outside the block reads as the empty instrument
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcInstrumentAddress,
    testing::Values(InstrumentAddressCase{"after_the_block", 0xff00, 2},
                    // Below the block start: the song table has no lines at all.
                    InstrumentAddressCase{"before_the_block", 0x0100, 0},
                    // Inside the header: a negative count of lines is none.
                    InstrumentAddressCase{"inside_the_header", 0x4000 + 0x20, 0}),
    [](const testing::TestParamInfo<InstrumentAddressCase>& c) {
      return std::string(c.param.what);
    });

TEST_F(TmcHostile, PatternPastTheBlockReadsAsEmptyRows) {
  // Pattern 1 is the last thing in the block and ends after its first row.
  TmcSong song;
  song.lines = {TmcLine().On(0, 1), TmcLine().On(0, 1), EndLine()};
  song.patterns[1] = Stream({Select(0), Note(0x10, 0x00)});
  song.instruments[0] = Tone();
  ASSERT_EQ(LoadTmc(s, song), 0);
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), 128 * 20);
  tmc_Reset(s);
  for (int call = 0; call < 100; ++call) ASSERT_EQ(tmc_PlayerCall(s), 0);
  EXPECT_EQ(s.TMCPlayWalk.SongPos, 1);
  EXPECT_EQ(s.TMCAUDCV[0], 0xa8) << "the note of line 1 sounds on";
  EXPECT_EQ(s.TMCPlayWalk.PosInPattern[0], 4) << "the note, then one empty-rows byte";
}

TEST_F(TmcHostile, EventCutAtTheBlockEndReadsItsMissingByteAs0xff) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1)};
  song.patterns[1] = {0x80, 0x10};  // a note without its volume byte
  song.instruments[0] = Tone();
  ASSERT_EQ(LoadTmc(s, song), 0);
  tmc_Reset(s);
  ASSERT_EQ(tmc_PlayerCall(s), 0);
  EXPECT_EQ(s.TMCSubVolume[0], 0xff);
  EXPECT_EQ(s.TMCAUDCV[0], 0xa0);
  EXPECT_EQ(PlayToEnd(), 64);
}

TEST_F(TmcHostile, PatternAddressOutsideTheBlockPlaysEmptyRows) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1).On(1, 2)};
  song.patterns[1] = Stream({Select(0), Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  Bytes block = song.Block();
  SetAddress(block, 0xa0, 0x120, 2, 0xfff0);
  ASSERT_EQ(LoadTmcBytes(s, TmcFile(song.begin, block)), 0);
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), 64 * 20);
  EXPECT_EQ(PlayToEnd(), 64);
  EXPECT_EQ(s.TMCPlayWalk.EmptyPos[1], 0);
}

TEST_F(TmcHostile, RowOfSelectionsUpToTheBlockEndStops) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1), TmcLine().On(0, 1)};
  song.instruments[0] = Tone();
  song.patterns[1] = Bytes(300, 0x85);  // instrument selections and nothing else
  ASSERT_EQ(LoadTmc(s, song), 0);
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), 128 * 20);
  tmc_Reset(s);
  ASSERT_EQ(tmc_PlayerCall(s), 0);
  EXPECT_EQ(s.TMCInstrNum[0], 5);
  EXPECT_EQ(s.TMCPlayWalk.PosInPattern[0], 301);
  EXPECT_EQ(s.TMCPlayWalk.EmptyPos[0], 63);
  EXPECT_EQ(PlayToEnd(), 128);
}

}  // namespace
