// The TMC player call: end tests, row timing and speed bytes, pattern events, and how the eight
// channels become the registers of the two chips (partners, joined pairs, AUDCTL).
#include <gtest/gtest.h>

#include "tmc_player.h"
#include "tmc_song_writer.h"
#include "tmc_state.h"
#include "tmc_test_state.h"

namespace {

// Divider 0xa0 distortion, primary and secondary volume 8, command 0 (note frequency).
TmcInstrument Tone() {
  return TmcInstrument().AllSteps(0xa8, 0x08);
}

class TmcSequencer : public TmcTest {
 protected:
  void Load(const TmcSong& song) {
    ASSERT_EQ(LoadTmc(s, song), 0);
    tmc_Reset(s);
  }
  // Makes n calls; returns the first negative result, or 0.
  int Calls(int n) {
    for (int k = 0; k < n; ++k) {
      const int result = tmc_PlayerCall(s);
      if (result < 0) return result;
    }
    return 0;
  }
  // The calls of the current line: SongPos moves on in the first call of the line's last row,
  // and the line lasts until the next line's first row is due.
  int CallsUntilNextLine() {
    const int line = s.TMCPlayWalk.SongPos;
    int calls = 0;
    while ((s.TMCPlayWalk.SongPos == line || s.TMCPlayWalk.ToTempo != 0) && tmc_PlayerCall(s) == 0)
      ++calls;
    return calls;
  }
};

TEST_F(TmcSequencer, EndLineAtLineZeroEndsAtOnceWithResetRegisters) {
  TmcSong song;
  song.lines = {EndLine()};
  song.instruments[0] = Tone();
  Load(song);
  EXPECT_EQ(tmc_PlayerCall(s), -2);
  EXPECT_EQ(tmc_PlayerCall(s), -2);
  std::array<uint8_t, 18> zero{};
  EXPECT_EQ(TmcRegisters(s), zero);
}

struct EndCase {
  const char* what;
  std::vector<TmcLine> lines;
  uint8_t speed;
  uint8_t first_record_byte_1;  // the channel-7 pattern position of the line after the table
  int calls;                    // calls that return 0
  int result;                   // then returned on every call
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcSongEnd : public TmcSequencer, public testing::WithParamInterface<EndCase> {};

TEST_P(TmcSongEnd, PlaysItsCallsThenEnds) {
  TmcSong song;
  song.lines = GetParam().lines;
  song.speed = GetParam().speed;
  // Distortion 0x20 keeps bit 7 clear in every pattern position of the record's first 16 bytes.
  song.instruments[0] = TmcInstrument().AllSteps(0x28, 0x08).Set(1, GetParam().first_record_byte_1);
  Load(song);
  EXPECT_EQ(Calls(GetParam().calls), 0);
  EXPECT_EQ(tmc_PlayerCall(s), GetParam().result);
  const auto registers = TmcRegisters(s);
  EXPECT_EQ(tmc_PlayerCall(s), GetParam().result);
  EXPECT_EQ(TmcRegisters(s), registers) << "a negative result changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcSongEnd,
    testing::Values(
        // Without an end line the song ends after its last line ...
        EndCase{"after_last_line", {TmcLine()}, 0, 0x08, 64, -1},
        // ... but the end test first reads the instrument record that follows the table.
        EndCase{"record_after_table_looks_like_end_line", {TmcLine()}, 0, 0x88, 64, -2},
        // An end line in the middle stops before any of its rows sounds.
        EndCase{
            "end_line_mid_song", {TmcLine(), TmcLine(), EndLine(), TmcLine()}, 1, 0x08, 256, -2}),
    [](const testing::TestParamInfo<EndCase>& c) { return std::string(c.param.what); });

struct RowTimingCase {
  const char* what;
  uint8_t fpj;
  uint8_t speed;
  std::map<int, Bytes> streams;  // channel -> pattern stream of line 0
  int line_calls;
  int tempo;
};

void PrintTo(const RowTimingCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcRowTiming : public TmcSequencer, public testing::WithParamInterface<RowTimingCase> {};

TEST_P(TmcRowTiming, LineLastsItsRowsTimesTempo) {
  TmcSong song;
  song.fpj = GetParam().fpj;
  song.speed = GetParam().speed;
  TmcLine line;
  for (const auto& [channel, stream] : GetParam().streams) {
    line.On(channel, static_cast<uint8_t>(channel));
    song.patterns[channel] = stream;
  }
  song.lines = {line, TmcLine()};
  song.instruments[0] = Tone();
  Load(song);
  EXPECT_EQ(CallsUntilNextLine(), GetParam().line_calls);
  EXPECT_EQ(s.TMCPlayWalk.Tempo, GetParam().tempo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcRowTiming,
    testing::Values(
        RowTimingCase{"plain_rows", 1, 0, {}, 64, 1},
        RowTimingCase{"header_speed_and_fpj", 2, 2, {}, 64 * 6, 6},
        // FPJ 2 and speed byte 0x02: rows of 6 calls, from the row that holds the byte.
        RowTimingCase{"speed_byte_with_two_calls_per_frame",
                      2,
                      0,
                      {{0, Stream({Speed(0x02), Empty(62)})}},
                      64 * 6,
                      6},
        RowTimingCase{"pattern_break_in_row_0", 1, 2, {{3, Speed(0x00)}}, 3, 3},
        RowTimingCase{"break_in_row_5", 1, 0, {{3, Stream({Empty(4), Speed(0x00)})}}, 6, 1},
        // 0x40 with speed byte 0x80 is a break that also takes a volume byte.
        RowTimingCase{"break_with_volume", 1, 1, {{2, SpeedVolume(0x80, 0x37)}}, 2, 2},
        RowTimingCase{"note_with_break", 1, 0, {{4, NoteSpeed(0x10, 0x00, 0x00)}}, 1, 1},
        // Channels are read from 7 down to 0: the lowest channel's speed stays in force, and a
        // break from a third channel takes effect as well.
        RowTimingCase{"lowest_channel_speed_wins",
                      1,
                      0,
                      {{6, Speed(0x05)}, {1, Speed(0x02)}, {4, Speed(0x00)}},
                      3,
                      3},
        RowTimingCase{
            "speed_and_break_from_two_channels", 1, 0, {{5, Speed(0x03)}, {2, Speed(0x00)}}, 4, 4}),
    [](const testing::TestParamInfo<RowTimingCase>& c) { return std::string(c.param.what); });

TEST_F(TmcSequencer, BreakWithVolumeSetsSubVolume) {
  TmcSong song;
  song.lines = {TmcLine().On(2, 1), TmcLine()};
  song.patterns[1] = SpeedVolume(0x80, 0x37);
  song.instruments[0] = Tone();
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCSubVolume[2], 0x37);
}

TEST_F(TmcSequencer, AbsentPatternLeavesTheNoteSounding) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1), TmcLine().On(0, kNoPattern)};
  song.patterns[1] = Stream({Select(0), Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  Load(song);
  Calls(64 + 40);
  EXPECT_EQ(s.TMCPlayWalk.SongPos, 1);
  EXPECT_EQ(s.TMCAUDFV[0], TMCFreqTable[0x10]);
  EXPECT_EQ(s.TMCAUDCV[0], 0xa8);
  EXPECT_EQ(s.TMCInstrCounter[0], 21);  // sustain
  EXPECT_EQ(s.TMCPlayWalk.PosInPattern[0], 1) << "the empty pattern's single byte";
}

TEST_F(TmcSequencer, LastOfTwoSelectionsPlaysTheNote) {
  TmcSong song;
  song.lines = {TmcLine().On(3, 1)};
  song.patterns[1] = Stream({Select(3), Select(5), Note(0x10, 0x00)});
  song.instruments[3] = Tone();
  song.instruments[5] = Tone().Set(kTableAndEffectTempo, 0x40);
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCInstrNum[3], 5);
  EXPECT_EQ(s.TMCFreqTableToUse[3], 0x40);
  EXPECT_EQ(s.TMCActualTune[3], 0x50);
  EXPECT_EQ(s.TMCPlayWalk.PosInPattern[3], 4);
}

TEST_F(TmcSequencer, NoteBeforeAnySelectionPlaysTheEmptyInstrument) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1)};
  song.patterns[1] = Stream({Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();  // loud, but never selected
  Load(song);
  Calls(5);
  EXPECT_EQ(s.TMCInstrNum[0], 255);
  EXPECT_EQ(s.TMCChannelPlays[0], 1);
  EXPECT_EQ(s.TMCAUDFV[0], TMCFreqTable[0x10]);
  EXPECT_EQ(s.TMCAUDCV[0], 0x00);
}

TEST_F(TmcSequencer, TranspositionComesFromTheLineWhereTheNoteStarts) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1, 2), TmcLine().On(0, kNoPattern, 5)};
  song.patterns[1] = Stream({Select(0), Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCActualTune[0], 0x12);
  Calls(70);
  EXPECT_EQ(s.TMCPlayWalk.SongPos, 1);
  EXPECT_EQ(s.TMCActualTune[0], 0x12);
}

TEST_F(TmcSequencer, SubVolumeAttenuatesBothOutputs) {
  TmcSong song;
  // Channel 0 primary 8 - 3 = 5; channel 4 silent, so chip channel 4 takes channel 0's
  // secondary output: 8 - 2 = 6.
  song.lines = {TmcLine().On(0, 1)};
  song.patterns[1] = Stream({Select(0), Note(0x10, 0x32), Empty(62)});
  song.instruments[0] = Tone();
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCAUDCV[0], 0xa5);
  EXPECT_EQ(s.TMCAUDCV[4], 0xa6);
  EXPECT_EQ(s.TMCAUDFV[4], TMCFreqTable[0x10]);
}

TEST_F(TmcSequencer, AttenuationBelowZeroSilences) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1)};
  song.patterns[1] = Stream({Select(0), Note(0x10, 0x9f), Empty(62)});
  song.instruments[0] = Tone();
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCAUDCV[0], 0xa0);  // own divider and distortion, volume 0
  EXPECT_EQ(s.TMCAUDCV[4], 0x00);  // channel 4's own (silent) output
}

struct PartnerCase {
  const char* what;
  uint8_t own_steps;      // first two envelope bytes of chip channel 1's own instrument ...
  uint8_t own_command;    // ... (0 = no note on channel 1)
  uint8_t partner_steps;  // and of its partner, channel 5 (0 = no note)
  uint8_t partner_command;
  uint8_t audf1;
  uint8_t audc1;
};

void PrintTo(const PartnerCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcPartner : public TmcSequencer, public testing::WithParamInterface<PartnerCase> {};

TEST_P(TmcPartner, SilentChannelSoundsItsPartnersSecondaryOutput) {
  const PartnerCase& c = GetParam();
  TmcSong song;
  TmcLine line;
  if (c.own_steps != 0 || c.own_command != 0) {
    line.On(1, 1);
    song.patterns[1] = Stream({Select(1), Note(0x10, 0x00), Empty(62)});
    song.instruments[1] = TmcInstrument().AllSteps(c.own_steps, c.own_command);
  }
  if (c.partner_steps != 0 || c.partner_command != 0) {
    line.On(5, 5);
    song.patterns[5] = Stream({Select(5), Note(0x20, 0x00), Empty(62)});
    song.instruments[5] = TmcInstrument().AllSteps(c.partner_steps, c.partner_command);
  }
  song.lines = {line};
  song.instruments[0] = Tone();
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCAUDFV[1], c.audf1);
  EXPECT_EQ(s.TMCAUDCV[1], c.audc1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcPartner,
    testing::Values(
        // Channel 5: distortion 0xc0, primary 3, secondary 9.
        PartnerCase{"partner_secondary", 0, 0, 0xc3, 0x09, TMCFreqTable[0x20], 0xc9},
        PartnerCase{"own_primary_wins", 0xa4, 0x00, 0xc3, 0x09, TMCFreqTable[0x10], 0xa4},
        // Own primary 0 and partner's secondary 0: own divider with volume 0.
        PartnerCase{"both_silent", 0xa0, 0x05, 0xc3, 0x00, TMCFreqTable[0x10], 0xa0},
        PartnerCase{"no_notes", 0, 0, 0, 0, 0x00, 0x00}),
    [](const testing::TestParamInfo<PartnerCase>& c) { return std::string(c.param.what); });

TEST_F(TmcSequencer, NoteIndexZeroSilencesBothOutputs) {
  TmcSong song;
  // Note 1 transposed by 0x3f is index 0x40: note 0 of sub-table 1.
  song.lines = {TmcLine().On(0, 1, 0x3f)};
  song.patterns[1] = Stream({Select(0), Note(0x01, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCActualTune[0], 0x40);
  EXPECT_EQ(s.TMCPriVolume[0], 8);
  EXPECT_EQ(s.TMCAUDCV[0], 0xa0);
  EXPECT_EQ(s.TMCAUDCV[4], 0x00);
}

struct JoinCase {
  const char* what;
  uint8_t audctl;  // AUDCTL value of channel 3's instrument
  bool joined;     // whether chip channels 2 and 3 form one 16-bit divider
};

void PrintTo(const JoinCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcJoin : public TmcSequencer, public testing::WithParamInterface<JoinCase> {};

TEST_P(TmcJoin, BitOfTheHighChannelJoinsItsPair) {
  TmcSong song;
  song.lines = {TmcLine().On(3, 1)};
  song.patterns[1] = Stream({Select(0), Note(0x20, 0x00), Empty(62)});
  song.instruments[0] = Tone().Set(kAudctl, GetParam().audctl);
  Load(song);
  Calls(1);
  if (GetParam().joined) {
    EXPECT_EQ(s.TMCAUDFV[2], 0x55);  // 0x0255 for note 0x20
    EXPECT_EQ(s.TMCAUDFV[3], 0x02);
  } else {
    EXPECT_EQ(s.TMCAUDFV[2], 0x00);
    EXPECT_EQ(s.TMCAUDFV[3], TMCFreqTable[0x20]);
  }
  EXPECT_EQ(s.TMCAUDCTLV[0], GetParam().audctl);
}

INSTANTIATE_TEST_SUITE_P(Cases, TmcJoin,
                         testing::Values(JoinCase{"bit_0x08_joins_2_and_3", 0x08, true},
                                         JoinCase{"bit_0x10_joins_only_0_and_1", 0x10, false},
                                         JoinCase{"no_bit", 0x00, false}),
                         [](const testing::TestParamInfo<JoinCase>& c) {
                           return std::string(c.param.what);
                         });

TEST_F(TmcSequencer, JoinedPairReplacesBothDividers) {
  TmcSong song;
  song.lines = {TmcLine().On(0, 1).On(1, 2)};
  song.patterns[1] = Stream({Select(0), Note(0x08, 0x00), Empty(62)});
  song.patterns[2] = Stream({Select(1), Note(0x10, 0x00), Empty(62)});
  song.instruments[0] = Tone();
  song.instruments[1] = Tone().Set(kAudctl, 0x10);
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCAUDFV[0], 0xe6);  // 0x05e6 for note 0x10
  EXPECT_EQ(s.TMCAUDFV[1], 0x05);
  EXPECT_EQ(s.TMCAUDCV[0], 0xa8);  // volumes and distortions stay the channels' own
  EXPECT_EQ(s.TMCAUDCV[1], 0xa8);
  EXPECT_EQ(s.TMCAUDCTLV[0], 0x10);
}

TEST_F(TmcSequencer, JoinFollowsTheSourceOfTheHighChipChannel) {
  // Channels 1 and 5 have secondary output only, so each chip channel sounds its partner:
  // chip channel 1 sounds channel 5 (joined, note 0x10), chip channel 5 sounds channel 1
  // (not joined, note 0x20).
  TmcSong song;
  song.lines = {TmcLine().On(1, 1).On(5, 5)};
  song.patterns[1] = Stream({Select(1), Note(0x20, 0x00), Empty(62)});
  song.patterns[5] = Stream({Select(5), Note(0x10, 0x00), Empty(62)});
  song.instruments[1] = TmcInstrument().AllSteps(0xa0, 0x08);
  song.instruments[5] = TmcInstrument().AllSteps(0xc0, 0x06).Set(kAudctl, 0x10);
  Load(song);
  Calls(1);
  EXPECT_EQ(s.TMCAUDFV[0], 0xe6);
  EXPECT_EQ(s.TMCAUDFV[1], 0x05);
  EXPECT_EQ(s.TMCAUDCV[1], 0xc6);
  EXPECT_EQ(s.TMCAUDFV[5], TMCFreqTable[0x20]);
  EXPECT_EQ(s.TMCAUDCV[5], 0xa8);
  EXPECT_EQ(s.TMCAUDFV[4], 0x00);
  EXPECT_EQ(s.TMCAUDCTLV[0], 0x10);
  EXPECT_EQ(s.TMCAUDCTLV[1], 0x00);
}

}  // namespace
