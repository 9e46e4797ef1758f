// Song length by the dry run, and seeking by replaying calls from the start.
#include <gtest/gtest.h>

#include <cstring>

#include "tmc_player.h"
#include "tmc_song_writer.h"
#include "tmc_state.h"
#include "tmc_test_state.h"

namespace {

// Checks that song time can be measured and moved through without listening to the song. Tests
// load a TmcSong into the fixture's s, then count or repeat tmc_PlayerCall, which returns 0 for a
// played call and a negative result at the end. Real playback is the yardstick: the dry run must
// give the length that counted calls give, and a seek must leave the same bytes, gathered by
// PlayerState, as the matching number of calls after tmc_Reset. The jump tests first play up to
// the end line, because tmc_MakeJump continues from there.
TmcInstrument Tone() {
  return TmcInstrument().AllSteps(0xa8, 0x08);
}

class TmcLengthSeek : public TmcTest {};

struct LengthCase {
  const char* what;
  uint8_t fpj;
  uint8_t speed;
  std::vector<TmcLine> lines;
  std::map<int, Bytes> patterns;
  int length_ms;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name and not as raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcLength : public TmcLengthSeek, public testing::WithParamInterface<LengthCase> {};

TEST_P(TmcLength, DryRunCountsTheCallsOfPlayback) {
  const LengthCase& c = GetParam();
  TmcSong song;
  song.fpj = c.fpj;
  song.speed = c.speed;
  song.lines = c.lines;
  song.patterns = c.patterns;
  song.instruments[0] = Tone();
  ASSERT_EQ(LoadTmc(s, song), 0);
  // Asked straight after loading, before any player call, so the length can't depend on playback
  // having run.
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), c.length_ms);
  // The dry run's count is the number of calls that return 0 after a reset.
  tmc_Reset(s);
  // The cap in the loop below keeps a song that never ends from hanging the test; the length check
  // then fails instead.
  int calls = 0;
  while (calls < 1000000 && tmc_PlayerCall(s) == 0) ++calls;
  // A frame lasts 20 ms and holds FPJ calls. Multiplying before dividing keeps the integer result
  // exact: at FPJ 3, 384 calls x 20 / 3 = 2560 ms, where 20 / 3 taken first would give 6 ms per
  // call.
  EXPECT_EQ(calls * 20 / (c.fpj == 0 ? 1 : c.fpj), c.length_ms);
}

// Pattern 1: a note, a speed byte 0x03 in row 0 (4 calls per row at FPJ 1), empty rows.
// Pattern 2: a pattern break in row 0. Pattern 3: instrument selections and notes in a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmcLength,
    testing::Values(
        // Two lines of 64 rows of 12 calls, at 10 ms per call.
        LengthCase{
            "fpj_2_speed_5", 2, 5, {TmcLine(), TmcLine(), EndLine()}, {}, 2 * 64 * 12 * 20 / 2},
        LengthCase{"end_line_first", 1, 0, {EndLine(), TmcLine()}, {}, 0},
        LengthCase{"no_song_lines", 1, 0, {}, {}, 0},
        LengthCase{"no_end_line", 1, 0, {TmcLine(), TmcLine(), TmcLine()}, {}, 3 * 64 * 20},
        // 128 rows of 3 calls at 20/3 ms each: 2560 ms.
        LengthCase{"fpj_3", 3, 0, {TmcLine(), TmcLine(), EndLine()}, {}, 2560},
        LengthCase{"speed_byte",
                   1,
                   0,
                   {TmcLine().On(0, 1), EndLine()},
                   {{1, Stream({Select(0), NoteSpeed(0x10, 0x03, 0x00), Empty(62)})}},
                   64 * 4 * 20},
        // A break in row 0 at 3 calls per row, then a full line: 65 rows.
        LengthCase{"pattern_break",
                   1,
                   2,
                   {TmcLine().On(6, 2), TmcLine(), EndLine()},
                   {{2, Speed(0x00)}},
                   65 * 3 * 20},
        LengthCase{"selections_and_notes",
                   4,
                   1,
                   {TmcLine().On(3, 3), EndLine()},
                   {{3, Stream({Select(0), Select(0), Note(0x10, 0x11), Empty(3), Rest(0x22),
                                SpeedVolume(0x83, 0x33), Empty(0x3f)})}},
                   // 6 rows of 8 calls, then 58 rows of 16 calls, at 5 ms per call.
                   (6 * 8 + 58 * 16) * 5},
        LengthCase{"fpj_0_plays_as_1", 0, 1, {TmcLine(), EndLine()}, {}, 64 * 2 * 20}));

TEST_F(TmcLengthSeek, LengthOutlivesTheModule) {
  TmcSong song;
  song.lines = {TmcLine(), EndLine()};
  song.instruments[0] = Tone();
  ASSERT_EQ(LoadTmc(s, song), 0);
  tmc_Free(s);
  // The module is already freed here, so the length has to come from values kept in the state, not
  // from the song block.
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), 64 * 20);
}

TEST_F(TmcLengthSeek, DryRunLeavesThePlayingStateAlone) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1), EndLine()};
  song.patterns[1] = Stream({Select(0), NoteSpeed(0x10, 0x03, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  ASSERT_EQ(LoadTmc(s, song), 0);
  tmc_Reset(s);
  // The speed byte in row 0 makes rows of 4 calls, so 10 calls stop halfway through the third row.
  // The walk then holds a changed tempo and a running row count, which a dry run working on it
  // would disturb.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(tmc_PlayerCall(s), 0);
  const TMCSongWalk before = s.TMCPlayWalk;
  tmc_EvaluateSongForInformation(s);
  // Comparing the whole struct as bytes also covers fields added to the walk later.
  EXPECT_EQ(std::memcmp(&before, &s.TMCPlayWalk, sizeof before), 0);
}

// Everything a player call reads or writes.
Bytes PlayerState(const TmcState& s) {
  // Appends the fields one after another in a fixed order, so two snapshots are equal exactly when
  // the bytes of each listed field are equal. State that a player call newly depends on must be
  // added here, or the seek tests won't notice when it differs.
  Bytes state;
  // The size has to be that of the data itself: sizeof on a member array gives its full length,
  // but on a pointer member it would give just the pointer's size.
  auto add = [&state](const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    state.insert(state.end(), bytes, bytes + size);
  };
  add(&s.TMCPlayWalk, sizeof s.TMCPlayWalk);
  add(s.TMCSubVolume, sizeof s.TMCSubVolume);
  add(s.TMCInstrNum, sizeof s.TMCInstrNum);
  add(s.TMCChannelFreq, sizeof s.TMCChannelFreq);
  add(s.TMCChannelDist, sizeof s.TMCChannelDist);
  add(s.TMCPriVolume, sizeof s.TMCPriVolume);
  add(s.TMCSecVolume, sizeof s.TMCSecVolume);
  add(s.TMCAudctl, sizeof s.TMCAudctl);
  add(s.TMCActualTune, sizeof s.TMCActualTune);
  add(s.TMCInstrTune, sizeof s.TMCInstrTune);
  add(s.TMCChannelTranspose, sizeof s.TMCChannelTranspose);
  add(s.TMCFreqTableToUse, sizeof s.TMCFreqTableToUse);
  add(s.TMCChannelPlays, sizeof s.TMCChannelPlays);
  add(s.TMCInstrCounter, sizeof s.TMCInstrCounter);
  add(s.TMCPriToVolumeDec, sizeof s.TMCPriToVolumeDec);
  add(s.TMCSecToVolumeDec, sizeof s.TMCSecToVolumeDec);
  add(s.TMCToTranspose, sizeof s.TMCToTranspose);
  add(s.TMCTransposeNum, sizeof s.TMCTransposeNum);
  add(s.TMCDelayToEffect, sizeof s.TMCDelayToEffect);
  add(s.TMCEffectHelper1, sizeof s.TMCEffectHelper1);
  add(s.TMCEffectHelper2, sizeof s.TMCEffectHelper2);
  add(s.TMCEffectParam, sizeof s.TMCEffectParam);
  add(s.TMCEffectTempo, sizeof s.TMCEffectTempo);
  add(s.TMCEffectToTempo, sizeof s.TMCEffectToTempo);
  // The register values are part of the snapshot too, so a seek must also reproduce the output of
  // its last call.
  add(s.TMCAUDFV, sizeof s.TMCAUDFV);
  add(s.TMCAUDCV, sizeof s.TMCAUDCV);
  add(s.TMCAUDCTLV, sizeof s.TMCAUDCTLV);
  return state;
}

// A song with every instrument feature but the random command: envelopes, effects with delays
// and tempos, transpose tables, decay, filters, joined pairs, speed changes and breaks.
TmcSong FeatureSong(uint8_t fpj) {
  TmcSong song;
  song.fpj = fpj;
  song.speed = 1;
  TmcInstrument lead;
  for (int k = 0; k < 21; ++k) {
    // Volume falls by one every two steps while the second byte cycles: step 0 is 0xaf, 0x00, step
    // 5 is 0xad, 0x25 and step 20 is 0xa5, 0x04.
    lead.Step(k, static_cast<uint8_t>(0xa0 | (15 - k / 2)),
              static_cast<uint8_t>((k % 4 == 1 ? 0x20 : 0x00) | (k & 7)), 0x03);
  }
  lead.Transpose({0, 12, 7}).Set(kTransposeControl, 0x21).Set(kEffect, 0x23);
  lead.Set(kTableAndEffectTempo, 0x42).Set(kEffectDelay, 2).Set(kPrimaryDecay, 3);
  lead.Set(kSecondaryDecay, 5).Set(kAudctl, 0x04).Set(kFilterDetune, 0x01);
  TmcInstrument bass = TmcInstrument().AllSteps(0xc9, 0x87, 0x02).Set(kAlternateAudctl, 0x10);
  bass.Set(kEffect, 0x91).Set(kTableAndEffectTempo, 0x81).Set(kTransposeControl, 0xa0);
  bass.Transpose({0, 0xff, 1});
  TmcInstrument pad = TmcInstrument().AllSteps(0x66, 0x3a, 0x01).Set(kEffect, 0x71);
  pad.Set(kAudctl, 0x02).Set(kPrimaryDecay, 2);
  song.instruments[0] = lead;
  song.instruments[1] = bass;
  song.instruments[2] = pad;
  // Empty(n) fills n + 1 rows and Select takes none, so the speed byte falls in row 12. At FPJ 1,
  // rows 0 to 11 last 2 calls and the rows from there on last 3.
  song.patterns[1] =
      Stream({Select(0), Note(0x10, 0x00), Empty(2), Note(0x14, 0x10), Empty(6),
              NoteSpeed(0x18, 0x02, 0x01), Empty(20), Note(0x0c, 0x00), Empty(0x3f)});
  song.patterns[2] = Stream({Select(1), Note(0x08, 0x00), Empty(15), Select(2), Note(0x20, 0x21),
                             Empty(15), Select(1), Note(0x09, 0x00), Empty(0x3f)});
  // The break falls in row 40: 8 empty rows, the note in row 8, then 31 empty rows. Each song line
  // below uses this pattern on some channel, so each lasts 41 rows.
  song.patterns[3] = Stream({Empty(7), Select(2), Note(0x1c, 0x00), Empty(30), Speed(0x00)});
  song.lines = {TmcLine().On(0, 1).On(1, 2).On(4, 3, 2), TmcLine().On(0, 2, 5).On(5, 1).On(7, 3),
                TmcLine().On(0, 1, 0xfe).On(2, 3).On(4, 2, 1), EndLine()};
  return song;
}

struct SeekCase {
  uint8_t fpj;
  int32_t ms;
  // For FPJ 3 and 2000 ms the product is 6000; the multiples 20 to 5980 lie below it, which makes
  // 299 calls. A time exactly on a boundary leaves that call out: 20 ms at FPJ 1 makes none.
  int calls;  // the calls that the seek makes
};
void PrintTo(const SeekCase& c, std::ostream* os) {
  *os << "fpj " << int{c.fpj} << ", " << c.ms << " ms";
}

class TmcSeek : public TmcLengthSeek, public testing::WithParamInterface<SeekCase> {};

TEST_P(TmcSeek, ReachesTheStateOfContinuousPlay) {
  ASSERT_EQ(LoadTmc(s, FeatureSong(GetParam().fpj)), 0);
  tmc_Reset(s);
  for (int k = 0; k < GetParam().calls; ++k) ASSERT_EQ(tmc_PlayerCall(s), 0) << "call " << k;
  const Bytes continuous = PlayerState(s);
  ASSERT_EQ(tmc_PlayerCall(s), 0);  // one call more must differ, or the count is not shown
  const Bytes one_more = PlayerState(s);
  ASSERT_NE(continuous, one_more);

  // The state is one call past the target at this point, so a seek that merely left it alone would
  // fail the comparison.
  tmc_MakeJumpToMs(s, GetParam().ms);
  EXPECT_EQ(PlayerState(s), continuous);
}

// The calls are the positive multiples of 20 below ms x FPJ.
INSTANTIATE_TEST_SUITE_P(Cases, TmcSeek,
                         testing::Values(SeekCase{1, 0, 0}, SeekCase{1, 20, 0}, SeekCase{1, 21, 1},
                                         SeekCase{1, 1000, 49}, SeekCase{2, 10, 0},
                                         SeekCase{2, 11, 1}, SeekCase{4, 1000, 199},
                                         SeekCase{3, 2000, 299}, SeekCase{2, 3000, 299},
                                         SeekCase{1, 5000, 249}));

TEST_F(TmcLengthSeek, SeekAfterPlayingStartsOver) {
  ASSERT_EQ(LoadTmc(s, FeatureSong(1)), 0);
  tmc_Reset(s);
  // 49 calls match the seek to 1000 ms below, because the fiftieth multiple of 20 is 1000 itself
  // and isn't below it.
  for (int k = 0; k < 49; ++k) ASSERT_EQ(tmc_PlayerCall(s), 0);
  const Bytes at_980_ms = PlayerState(s);
  // Moves well past the target, so the seek can succeed only by going back to the start.
  for (int k = 0; k < 100; ++k) ASSERT_EQ(tmc_PlayerCall(s), 0);
  tmc_MakeJumpToMs(s, 1000);
  EXPECT_EQ(PlayerState(s), at_980_ms);
}

TEST_F(TmcLengthSeek, SeekPastTheEndLeavesTheSongEnded) {
  TmcSong song;
  song.lines = {TmcLine(), EndLine()};
  song.instruments[0] = Tone();
  ASSERT_EQ(LoadTmc(s, song), 0);
  // The song has 64 calls. The smallest time, 1300 ms, is just enough for the seek to make them
  // all, and the largest is the top of the int32_t range, where the seek must still stop at the
  // end.
  for (const int32_t ms : {64 * 20 + 20, 100000, 2147483647}) {
    tmc_MakeJumpToMs(s, ms);
    EXPECT_EQ(tmc_PlayerCall(s), -2) << ms << " ms";
  }
  // This makes 63 calls, as 1280 isn't below 1280. The earlier seeks left the song ended, so it
  // also shows that a seek recovers from that state.
  tmc_MakeJumpToMs(s, 64 * 20);  // the last call boundary before the end: one call is left
  EXPECT_EQ(tmc_PlayerCall(s), 0);
  EXPECT_EQ(tmc_PlayerCall(s), -2);
  tmc_MakeJumpToMs(s, -5000);  // before the start: only the reset
  EXPECT_EQ(s.TMCPlayWalk.SongPos, 0);
  EXPECT_EQ(s.TMCPlayWalk.PatternPos, 0);
}

struct JumpCase {
  const char* what;
  TmcLine end_line;
  int song_pos;  // after the jump
};
void PrintTo(const JumpCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcJump : public TmcLengthSeek, public testing::WithParamInterface<JumpCase> {};

TEST_P(TmcJump, ContinuesAtTheNamedLine) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1), TmcLine(), GetParam().end_line};
  song.patterns[1] = Stream({Select(0), Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  ASSERT_EQ(LoadTmc(s, song), 0);
  tmc_Reset(s);
  int calls = 0;
  while (tmc_PlayerCall(s) == 0) ++calls;
  // Two lines of 64 rows at one call per row. This proves that playback stopped at the end line
  // before the jump is tried.
  ASSERT_EQ(calls, 128);
  tmc_MakeJump(s);
  EXPECT_EQ(s.TMCPlayWalk.SongPos, GetParam().song_pos);
  EXPECT_EQ(s.TMCPlayWalk.PatternPos, 0);
  // A count of 0 means a row is due, so the next call starts row 0 of the target line.
  EXPECT_EQ(s.TMCPlayWalk.ToTempo, 0);
  EXPECT_EQ(s.TMCChannelPlays[0], 1) << "running notes are kept";
  EXPECT_EQ(tmc_PlayerCall(s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcJump,
    testing::Values(JumpCase{"to_named_line", EndLine(1), 1},
                    JumpCase{"channel_0_byte_not_0xff", TmcLine().On(0, 0x80, 1), 0},
                    JumpCase{"end_mark_on_another_channel", TmcLine().On(3, 0xff, 1), 0}),
    [](const testing::TestParamInfo<JumpCase>& c) { return std::string(c.param.what); });

}  // namespace
