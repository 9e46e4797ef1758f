// TMC instruments: envelope frequency commands, AUDCTL choice, the random command, effects and
// their commit rule, the transpose table, sustain decay, instrument changes and filter tuning.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tmc_player.h"
#include "tmc_song_writer.h"
#include "tmc_state.h"
#include "tmc_test_state.h"

namespace {

constexpr uint8_t kNote = 0x10;  // TMCFreqTable[0x10] = 0x65

class TmcInstrumentTest : public TmcTest {
 protected:
  // Plays instrument 0 from row 0 of channel `channel` (note kNote, transposition 0); the rest
  // of the pattern holds `rest` (empty rows by default).
  void PlayNote(const TmcInstrument& instrument, int channel = 0, Bytes rest = Empty(62),
                uint8_t transposition = 0) {
    TmcSong song;
    song.lines = {TmcLine().On(channel, 1, transposition)};
    song.patterns[1] = Stream({Select(0), Note(kNote, 0x00), rest});
    song.instruments[0] = instrument;
    song.instruments[1] = extra_instrument;
    ASSERT_EQ(LoadTmc(s, song), 0);
    tmc_Reset(s);
  }
  void Call() { ASSERT_EQ(tmc_PlayerCall(s), 0); }
  void Calls(int n) {
    for (int k = 0; k < n; ++k) Call();
  }
  TmcInstrument extra_instrument;  // instrument 1, for changes in the middle of a note
};

// One envelope step with a frequency command, then a second one.
struct CommandCase {
  const char* what;
  uint8_t table;  // record byte 0x4e: sub-table bits
  uint8_t transposition;
  uint8_t command0, parameter0, command1, parameter1;
  uint8_t freq0, tune0, freq1, tune1;  // ChannelFreq and ActualTune after each call
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcFrequencyCommand : public TmcInstrumentTest,
                            public testing::WithParamInterface<CommandCase> {};

TEST_P(TmcFrequencyCommand, SetsDividerAndNoteIndex) {
  const CommandCase& c = GetParam();
  TmcInstrument instrument;
  instrument.AllSteps(0xa8, 0x08)
      .Step(0, 0xa8, static_cast<uint8_t>(c.command0 | 0x08), c.parameter0)
      .Step(1, 0xa8, static_cast<uint8_t>(c.command1 | 0x08), c.parameter1)
      .Set(kTableAndEffectTempo, c.table);
  PlayNote(instrument, 0, Empty(62), c.transposition);
  Call();
  EXPECT_EQ(s.TMCChannelFreq[0], c.freq0);
  EXPECT_EQ(s.TMCActualTune[0], c.tune0);
  Call();
  EXPECT_EQ(s.TMCChannelFreq[0], c.freq1);
  EXPECT_EQ(s.TMCActualTune[0], c.tune1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcFrequencyCommand,
    testing::Values(
        // Command 0: the note's divider, on every step.
        CommandCase{"note", 0x00, 0, 0x00, 0x77, 0x00, 0x77, 0x65, 0x10, 0x65, 0x10},
        CommandCase{"set_divider", 0x00, 0, 0x10, 0x33, 0x10, 0x34, 0x33, 0x10, 0x34, 0x10},
        // 0x20 adds to the divider left by the previous call, starting from the note start's.
        CommandCase{"add_to_divider", 0x00, 0, 0x20, 0x05, 0x20, 0x05, 0x6a, 0x10, 0x6f, 0x10},
        CommandCase{"add_wraps", 0x00, 0, 0x20, 0xa0, 0x20, 0xa0, 0x05, 0x10, 0xa5, 0x10},
        CommandCase{"note_plus_parameter", 0x00, 0, 0x30, 0x03, 0x30, 0x04, 0x68, 0x10, 0x69, 0x10},
        // TMCFreqTable[0x45] = 0xbf; then back to the note index through command 0x30.
        CommandCase{"absolute_index", 0x00, 0, 0x50, 0x45, 0x30, 0x00, 0xbf, 0x45, 0x65, 0x10},
        // 0x65 + TMCFreqTable[1] (0xf1), then + TMCFreqTable[2] (0xe4), modulo 256.
        CommandCase{"add_table_divider", 0x00, 0, 0x60, 0x01, 0x60, 0x02, 0x56, 0x10, 0x3a, 0x10},
        CommandCase{"note_offset", 0x00, 0, 0x70, 0x02, 0x70, 0xfe, 0x5a, 0x12, 0x72, 0x0e},
        // Sub-table 2 and transposition 1: 0x10 + 0x80 + 2 + 1 = 0x93, TMCFreqTable[0x93] = 0x5a.
        CommandCase{"note_offset_in_sub_table", 0x80, 1, 0x70, 0x02, 0x00, 0x00, 0x5a, 0x93, 0x66,
                    0x91}),
    [](const testing::TestParamInfo<CommandCase>& c) { return std::string(c.param.what); });

struct AudctlCase {
  const char* what;
  uint8_t command_byte;  // envelope byte 1
  uint8_t audctl;
};

void PrintTo(const AudctlCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcAudctlChoice : public TmcInstrumentTest, public testing::WithParamInterface<AudctlCase> {};

TEST_P(TmcAudctlChoice, EnvelopeByteChoosesTheAudctlValue) {
  PlayNote(TmcInstrument()
               .AllSteps(0xa8, GetParam().command_byte, 0x20)
               .Set(kAudctl, 0x11)
               .Set(kAlternateAudctl, 0x21));
  Call();
  EXPECT_EQ(s.TMCAudctl[0], GetParam().audctl);
  Calls(21);  // the sustain phase always takes the first value
  EXPECT_EQ(s.TMCAudctl[0], 0x11);
}

INSTANTIATE_TEST_SUITE_P(Cases, TmcAudctlChoice,
                         testing::Values(AudctlCase{"no_command", 0x08, 0x11},
                                         AudctlCase{"alternate", 0x88, 0x21},
                                         AudctlCase{"alternate_with_command", 0x98, 0x21},
                                         AudctlCase{"command_alone_clears", 0x18, 0x00},
                                         AudctlCase{"other_command_clears", 0x58, 0x00}),
                         [](const testing::TestParamInfo<AudctlCase>& c) {
                           return std::string(c.param.what);
                         });

TEST_F(TmcInstrumentTest, EmptyInstrumentIsSilent) {
  PlayNote(TmcInstrument());
  Calls(30);
  EXPECT_EQ(s.TMCPriVolume[0], 0);
  EXPECT_EQ(s.TMCSecVolume[0], 0);
  EXPECT_EQ(s.TMCAUDCV[0], 0);
  EXPECT_EQ(s.TMCAUDCV[4], 0);
  EXPECT_EQ(s.TMCAUDFV[0], 0x65);
}

// The random numbers that the next rand() calls of this process will return, taken in a
// child process that starts from the same point of the sequence.
std::vector<int> UpcomingRandomNumbers(int count) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    for (int k = 0; k < count; ++k) {
      const int r = std::rand();
      if (write(pipe_ends[1], &r, sizeof r) != sizeof r) _exit(1);
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  std::vector<int> numbers(count);
  for (int& r : numbers) {
    if (read(pipe_ends[0], &r, sizeof r) != sizeof r) r = -1;
  }
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return numbers;
}

class TmcRandomCommand : public TmcInstrumentTest, public testing::WithParamInterface<RandomKind> {
 protected:
  // The values of the next `count` draws of the state's generator, which stays where it is.
  std::vector<int> UpcomingDraws(int count) {
    if (random.kind == RandomKind::kLibraryRand) return UpcomingRandomNumbers(count);
    SongRandom copy = random;
    std::vector<int> draws(count);
    for (int& r : draws) r = static_cast<int>(DrawSongRandom(copy));
    return draws;
  }
};

TEST_P(TmcRandomCommand, DrawsOncePerStepFromChannel7Down) {
  random.kind = GetParam();
  TmcSong song;
  song.lines = {TmcLine().On(0, 1).On(7, 1)};
  song.patterns[1] = Stream({Select(0), Note(kNote, 0x00), Empty(62)});
  song.patterns[2] = Stream({Select(1), Note(kNote, 0x00), Empty(62)});
  song.lines[0].On(7, 2);
  song.instruments[0] = TmcInstrument().AllSteps(0xa8, 0x48, 0xff);  // r & 0xff
  song.instruments[1] = TmcInstrument().AllSteps(0xa8, 0x48, 0x0f);  // r & 0x0f
  ASSERT_EQ(LoadTmc(s, song), 0);
  tmc_Reset(s);
  const std::vector<int> library_next = UpcomingRandomNumbers(1);
  const std::vector<int> r = UpcomingDraws(2 * 21);
  for (int call = 0; call < 21; ++call) {
    Call();
    EXPECT_EQ(s.TMCChannelFreq[7], r[2 * call] & 0x0f) << "call " << call;
    EXPECT_EQ(s.TMCChannelFreq[0], r[2 * call + 1] & 0xff) << "call " << call;
  }
  // A song's own generator leaves the C library's alone.
  if (GetParam() == RandomKind::kFresh) {
    EXPECT_EQ(UpcomingRandomNumbers(1), library_next);
  }
  // The sustain phase runs no envelope command and draws nothing.
  const std::vector<int> next = UpcomingDraws(1);
  Calls(5);
  EXPECT_EQ(UpcomingDraws(1), next);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TmcRandomCommand,
                         testing::Values(RandomKind::kFresh, RandomKind::kLibraryRand),
                         [](const testing::TestParamInfo<RandomKind>& kind) {
                           return std::string(kind.param == RandomKind::kFresh ? "fresh"
                                                                               : "library_rand");
                         });

TEST_F(TmcInstrumentTest, SwingEffectRunsToParameterAndBack) {
  // Effect 0x20 with +3, committed on every call.
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x08).Set(kEffect, 0x23));
  const int helper[] = {1, 2, 3, 2, 1, 0, -1, -2, -3, -4, -3, -2, -1, 0, 1, 2, 3, 2};
  const int param[] = {3, 3, -4, -4, -4, -4, -4, -4, -4, 3, 3, 3, 3, 3, 3, 3, -4, -4};
  for (size_t call = 0; call < std::size(helper); ++call) {
    Call();
    EXPECT_EQ(S8(s.TMCEffectHelper2[0]), helper[call]) << "call " << call;
    EXPECT_EQ(S8(s.TMCEffectParam[0]), param[call]) << "call " << call;
    EXPECT_EQ(S8(s.TMCEffectHelper1[0]), helper[call]) << "call " << call;
    EXPECT_EQ(s.TMCChannelFreq[0], U8(0x65 + helper[call])) << "call " << call;
  }
}

struct EffectCase {
  const char* what;
  uint8_t effect;
  std::vector<uint8_t> tune;  // ActualTune after calls 1, 2, ...
  std::vector<uint8_t> freq;  // ChannelFreq after the same calls
};

void PrintTo(const EffectCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcEffect : public TmcInstrumentTest, public testing::WithParamInterface<EffectCase> {};

TEST_P(TmcEffect, EffectSequence) {
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x08).Set(kEffect, GetParam().effect));
  for (size_t call = 0; call < GetParam().tune.size(); ++call) {
    Call();
    EXPECT_EQ(s.TMCActualTune[0], GetParam().tune[call]) << "call " << call;
    EXPECT_EQ(s.TMCChannelFreq[0], GetParam().freq[call]) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcEffect,
    testing::Values(
        EffectCase{"none", 0x05, {0x10, 0x10}, {0x65, 0x65}},
        // 0x10, +4: offsets 0, +4, 0, -4 by the accumulator's low bits.
        EffectCase{"vibrato", 0x14, {0x10, 0x10, 0x10, 0x10, 0x10}, {0x65, 0x69, 0x65, 0x61, 0x65}},
        // 0x30, +1: the note index swings 1, 0, -1, -2, -1, 0, 1.
        EffectCase{"note_swing",
                   0x31,
                   {0x11, 0x10, 0x0f, 0x0e, 0x0f, 0x10, 0x11},
                   {0x5f, 0x65, 0x6b, 0x72, 0x6b, 0x65, 0x5f}},
        // 0x40, +2: the divider slides by the accumulator before it grows.
        EffectCase{"divider_slide", 0x42, {0x10, 0x10, 0x10}, {0x65, 0x67, 0x69}},
        EffectCase{"divider_slide_down", 0xc1, {0x10, 0x10, 0x10}, {0x65, 0x64, 0x63}},
        // 0x50, +2: the note index falls by the accumulator.
        EffectCase{"note_slide", 0x52, {0x10, 0x0e, 0x0c, 0x0a}, {0x65, 0x72, 0x7f, 0x8f}},
        // 0x60, -3: the divider rises by 3 on every call.
        EffectCase{"detune", 0xe3, {0x10, 0x10}, {0x68, 0x68}}),
    [](const testing::TestParamInfo<EffectCase>& c) { return std::string(c.param.what); });

struct CommitCase {
  const char* what;
  uint8_t tempo;  // effect tempo
  uint8_t delay;
  std::vector<int> helper;  // EffectHelper2 after calls 1, 2, ...
  std::vector<int> offset;  // the divider offset applied in the same calls
};

void PrintTo(const CommitCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcEffectCommit : public TmcInstrumentTest, public testing::WithParamInterface<CommitCase> {};

TEST_P(TmcEffectCommit, AccumulatorAdvancesOncePerTempoAfterTheDelay) {
  // Effect 0x40 with +1: the offset is the committed accumulator, which then grows by 1.
  PlayNote(TmcInstrument()
               .AllSteps(0xa8, 0x08)
               .Set(kEffect, 0x41)
               .Set(kTableAndEffectTempo, GetParam().tempo)
               .Set(kEffectDelay, GetParam().delay));
  for (size_t call = 0; call < GetParam().helper.size(); ++call) {
    Call();
    EXPECT_EQ(s.TMCEffectHelper2[0], GetParam().helper[call]) << "call " << call;
    EXPECT_EQ(s.TMCChannelFreq[0], 0x65 + GetParam().offset[call]) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcEffectCommit,
    testing::Values(
        CommitCase{"tempo_0_commits_every_call", 0, 0, {1, 2, 3, 4}, {0, 1, 2, 3}},
        CommitCase{"tempo_5_commits_every_sixth_call",
                   5,
                   0,
                   {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2},
                   {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2}},
        // The delay skips the effect on the first three effect calls.
        CommitCase{"delay_3", 0, 3, {0, 0, 0, 1, 2, 3}, {0, 0, 0, 0, 1, 2}},
        CommitCase{"delay_2_then_tempo_1", 1, 2, {0, 0, 0, 1, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 2}}),
    [](const testing::TestParamInfo<CommitCase>& c) { return std::string(c.param.what); });

TEST_F(TmcInstrumentTest, DelayLeavesTheTransposeTableRunning) {
  PlayNote(TmcInstrument()
               .AllSteps(0xa8, 0x08)
               .Transpose({0, 5})
               .Set(kTransposeControl, 0x10)
               .Set(kEffect, 0x41)
               .Set(kEffectDelay, 3));
  const uint8_t tune[] = {0x10, 0x15, 0x10, 0x15};
  for (uint8_t expected : tune) {
    Call();
    EXPECT_EQ(s.TMCActualTune[0], expected);
  }
}

struct TransposeCase {
  const char* what;
  uint8_t control;
  std::vector<uint8_t> offsets;
  std::vector<uint8_t> tune;  // ActualTune after calls 1, 2, ...
};

void PrintTo(const TransposeCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcTranspose : public TmcInstrumentTest, public testing::WithParamInterface<TransposeCase> {};

TEST_P(TmcTranspose, TableCyclesThroughItsEntries) {
  TmcInstrument instrument;
  instrument.AllSteps(0xa8, 0x08).Set(kTransposeControl, GetParam().control);
  for (size_t k = 0; k < GetParam().offsets.size(); ++k) {
    instrument.Set(0x3f + static_cast<int>(k), GetParam().offsets[k]);
  }
  PlayNote(instrument);
  for (size_t call = 0; call < GetParam().tune.size(); ++call) {
    Call();
    EXPECT_EQ(s.TMCActualTune[0], GetParam().tune[call]) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcTranspose,
    testing::Values(
        TransposeCase{"last_index_0_keeps_entry_0", 0x03, {3, 9}, {0x13, 0x13, 0x13, 0x13, 0x13}},
        TransposeCase{"forwards_two_calls_each",
                      0x21,
                      {0, 1, 2},
                      {0x10, 0x10, 0x11, 0x11, 0x12, 0x12, 0x10, 0x10}},
        TransposeCase{
            "backwards", 0xa0, {0, 1, 2}, {0x10, 0x12, 0x11, 0x10, 0x12, 0x11, 0x10, 0x12}},
        TransposeCase{"offsets_wrap", 0x10, {0, 0xf4}, {0x10, 0x04, 0x10, 0x04}},
        TransposeCase{"all_eight_entries",
                      0x70,
                      {0, 1, 2, 3, 4, 5, 6, 7},
                      {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x10}}),
    [](const testing::TestParamInfo<TransposeCase>& c) { return std::string(c.param.what); });

TEST_F(TmcInstrumentTest, EnvelopeThenSustainWithDecay) {
  // Step k has primary volume 15 - k/2; the sustain keeps step 20's values and decays the
  // primary volume every third sustain call; the secondary volume has no decay.
  TmcInstrument instrument;
  for (int k = 0; k < 21; ++k) {
    instrument.Step(k, static_cast<uint8_t>((k < 20 ? 0xa0 : 0xc0) | (15 - k / 2)), 0x06);
  }
  instrument.Set(kPrimaryDecay, 3);
  PlayNote(instrument);
  for (int call = 1; call <= 21; ++call) {
    Call();
    EXPECT_EQ(s.TMCPriVolume[0], 15 - (call - 1) / 2) << "call " << call;
    EXPECT_EQ(s.TMCInstrCounter[0], call);
  }
  EXPECT_EQ(s.TMCChannelDist[0], 0xc0);
  for (int sustain = 1; sustain <= 30; ++sustain) {
    Call();
    EXPECT_EQ(s.TMCPriVolume[0], std::max(0, 5 - sustain / 3)) << "sustain call " << sustain;
    EXPECT_EQ(s.TMCSecVolume[0], 6);
    EXPECT_EQ(s.TMCChannelDist[0], 0xc0);
    EXPECT_EQ(s.TMCInstrCounter[0], 21);
  }
}

struct SwitchDecayCase {
  const char* what;
  bool switch_instrument;
  int primary_volume;  // after 60 calls
};

void PrintTo(const SwitchDecayCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcSwitchDecay : public TmcInstrumentTest,
                       public testing::WithParamInterface<SwitchDecayCase> {};

TEST_P(TmcSwitchDecay, CountPastTheNewPeriodNeverDecaysAgain) {
  // Instrument 0 decays every 5 sustain calls; instrument 1 every 2. The switch comes at the
  // fourth sustain call, when the count (3) is already past 2.
  extra_instrument = TmcInstrument().AllSteps(0xa8, 0x08).Set(kPrimaryDecay, 2);
  const Bytes rest = GetParam().switch_instrument ? Stream({Empty(22), Select(1), Rest(0x00)})
                                                  : Stream({Empty(22), Rest(0x00)});
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x08).Set(kPrimaryDecay, 5), 0, rest);
  Calls(60);
  EXPECT_EQ(s.TMCPriVolume[0], GetParam().primary_volume);
  EXPECT_EQ(s.TMCInstrNum[0], GetParam().switch_instrument ? 1 : 0);
}

// 39 sustain calls: without the switch the volume drops at sustain calls 5, 10, ..., 35.
INSTANTIATE_TEST_SUITE_P(Cases, TmcSwitchDecay,
                         testing::Values(SwitchDecayCase{"same_instrument", false, 1},
                                         SwitchDecayCase{"switched", true, 8}),
                         [](const testing::TestParamInfo<SwitchDecayCase>& c) {
                           return std::string(c.param.what);
                         });

TEST_F(TmcInstrumentTest, ChangeInstrumentKeepsTheNoteStartValues) {
  // Instrument 0: sub-table 1, effect 0x40 +1 with tempo 0. Instrument 1: sub-table 2, effect
  // 0x40 -7 with tempo 5 and other volumes. The change comes in row 3.
  extra_instrument = TmcInstrument()
                         .AllSteps(0xc5, 0x03)
                         .Set(kTableAndEffectTempo, 0x85)
                         .Set(kEffect, 0xc7)
                         .Set(kAudctl, 0x01);
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x08).Set(kTableAndEffectTempo, 0x40).Set(kEffect, 0x41),
           0, Stream({Empty(1), Select(1), Rest(0x00), Empty(59)}));
  Calls(3);
  EXPECT_EQ(s.TMCEffectHelper2[0], 3);
  Call();  // row 3: instrument 1 selected, envelope step 3 read from its record
  EXPECT_EQ(s.TMCInstrNum[0], 1);
  EXPECT_EQ(s.TMCInstrCounter[0], 4);
  EXPECT_EQ(s.TMCPriVolume[0], 5);
  EXPECT_EQ(s.TMCSecVolume[0], 3);
  EXPECT_EQ(s.TMCChannelDist[0], 0xc0);
  EXPECT_EQ(s.TMCAudctl[0], 0x01);
  EXPECT_EQ(s.TMCFreqTableToUse[0], 0x40);
  EXPECT_EQ(s.TMCEffectTempo[0], 0);
  EXPECT_EQ(s.TMCEffectParam[0], 1);
  EXPECT_EQ(s.TMCEffectHelper2[0], 4);
  EXPECT_EQ(s.TMCChannelFreq[0], TMCFreqTable[0x50] + 3);
}

TEST_F(TmcInstrumentTest, VolumeEffectRaisesOneVolume) {
  // 0x70 with +1 raises the secondary volume, with -1 the primary one, on each commit.
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x05).Set(kEffect, 0x71));
  Call();
  EXPECT_EQ(s.TMCPriVolume[0], 8);
  EXPECT_EQ(s.TMCSecVolume[0], 6);
  Calls(20);
  EXPECT_EQ(s.TMCSecVolume[0], 6);
  Calls(4);  // sustain: the raises add up
  EXPECT_EQ(s.TMCSecVolume[0], 10);
  Calls(10);
  EXPECT_EQ(s.TMCSecVolume[0], 15);
  EXPECT_EQ(s.TMCPriVolume[0], 8);
}

TEST_F(TmcInstrumentTest, VolumeEffectNeedsTheOtherVolume) {
  // -1 raises the primary volume only while the secondary one sounds.
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x00).Set(kEffect, 0xf1));
  Calls(30);
  EXPECT_EQ(s.TMCPriVolume[0], 8);
  tmc_Free(s);
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x01).Set(kEffect, 0xf1));
  Calls(30);
  EXPECT_EQ(s.TMCPriVolume[0], 15);
}

struct FilterCase {
  const char* what;
  int channel;
  uint8_t audctl;
  int filtering;  // the channel retuned, or -1
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcFilter : public TmcInstrumentTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(TmcFilter, FilteredChannelRetunesItsFilteringChannel) {
  PlayNote(
      TmcInstrument().AllSteps(0xa8, 0x08).Set(kAudctl, GetParam().audctl).Set(kFilterDetune, 0x0c),
      GetParam().channel);
  for (int call = 0; call < 25; ++call) {
    Call();
    for (int f = 0; f < 8; ++f) {
      if (f == GetParam().channel) continue;
      if (f == GetParam().filtering) {
        // Tuned on every call, although channel f plays no note: TMCFreqTable[0x1c] = 0x32.
        EXPECT_EQ(s.TMCActualTune[f], 0x1c);
        EXPECT_EQ(s.TMCChannelFreq[f], 0x33);
        EXPECT_EQ(s.TMCAUDFV[f], 0x33) << "the tuning reaches the chip";
      } else {
        EXPECT_EQ(s.TMCChannelFreq[f], 0);
        EXPECT_EQ(s.TMCActualTune[f], 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TmcFilter,
                         testing::Values(FilterCase{"channel_0_tunes_2", 0, 0x04, 2},
                                         FilterCase{"channel_1_tunes_3", 1, 0x02, 3},
                                         FilterCase{"channel_4_tunes_6", 4, 0x04, 6},
                                         FilterCase{"channel_5_tunes_7", 5, 0x02, 7},
                                         FilterCase{"channel_0_ignores_bit_0x02", 0, 0x02, -1},
                                         FilterCase{"channel_2_tunes_nothing", 2, 0x06, -1}),
                         [](const testing::TestParamInfo<FilterCase>& c) {
                           return std::string(c.param.what);
                         });

struct FilterOffsetCase {
  const char* what;
  int change_row;  // row at which channel 0 changes to an instrument without effect
  uint8_t freq2;   // channel 2's divider right after the change
};

void PrintTo(const FilterOffsetCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcFilterOffset : public TmcInstrumentTest,
                        public testing::WithParamInterface<FilterOffsetCase> {};

TEST_P(TmcFilterOffset, FilteringChannelCarriesTheEffectOffset) {
  // Effect 0x60 with +2 lowers channel 0's divider by 2 and passes -2 to channel 2. After a
  // change to an instrument without effect, an envelope call clears the offset; a sustain call
  // keeps the last one.
  extra_instrument =
      TmcInstrument().AllSteps(0xa8, 0x08).Set(kAudctl, 0x04).Set(kFilterDetune, 0x0c);
  const uint8_t rows = static_cast<uint8_t>(GetParam().change_row - 2);
  PlayNote(TmcInstrument()
               .AllSteps(0xa8, 0x08)
               .Set(kAudctl, 0x04)
               .Set(kFilterDetune, 0x0c)
               .Set(kEffect, 0x62),
           0, Stream({Empty(rows), Select(1), Rest(0x00), Empty(0x3f)}));
  Calls(GetParam().change_row);  // rows 0 to change_row - 1
  EXPECT_EQ(s.TMCChannelFreq[0], 0x63);
  EXPECT_EQ(s.TMCChannelFreq[2], 0x31);  // 0x32 - 2 + 1
  Call();
  EXPECT_EQ(s.TMCInstrNum[0], 1);
  EXPECT_EQ(s.TMCChannelFreq[0], 0x65);
  EXPECT_EQ(s.TMCChannelFreq[2], GetParam().freq2);
}

INSTANTIATE_TEST_SUITE_P(Cases, TmcFilterOffset,
                         testing::Values(FilterOffsetCase{"change_in_envelope", 5, 0x33},
                                         FilterOffsetCase{"change_in_sustain", 30, 0x31}),
                         [](const testing::TestParamInfo<FilterOffsetCase>& c) {
                           return std::string(c.param.what);
                         });

TEST_F(TmcInstrumentTest, FilterFollowsNoteIndexEffects) {
  // Effect 0x30 moves the note index and sets no offset; channel 2 follows through the index.
  PlayNote(TmcInstrument().AllSteps(0xa8, 0x08).Set(kAudctl, 0x04).Set(kEffect, 0x31));
  Call();
  EXPECT_EQ(s.TMCActualTune[0], 0x11);
  EXPECT_EQ(s.TMCActualTune[2], 0x11);
  EXPECT_EQ(s.TMCChannelFreq[2], TMCFreqTable[0x11] + 1);
}

TEST_F(TmcInstrumentTest, FilteringChannelSoundingItsPartnerOutputsThePartnersDivider) {
  // Chip channel 2 is silent while channel 6 has secondary output: chip channel 2 then carries
  // channel 6's divider, not the tuning from channel 0.
  TmcSong song;
  song.lines = {TmcLine().On(0, 1).On(6, 2)};
  song.patterns[1] = Stream({Select(0), Note(kNote, 0x00), Empty(62)});
  song.patterns[2] = Stream({Select(1), Note(0x20, 0x00), Empty(62)});
  song.instruments[0] = TmcInstrument().AllSteps(0xa8, 0x08).Set(kAudctl, 0x04);
  song.instruments[1] = TmcInstrument().AllSteps(0xc0, 0x09);
  ASSERT_EQ(LoadTmc(s, song), 0);
  tmc_Reset(s);
  Call();
  EXPECT_EQ(s.TMCChannelFreq[2], TMCFreqTable[kNote] + 1);
  EXPECT_EQ(s.TMCAUDFV[2], TMCFreqTable[0x20]);
  EXPECT_EQ(s.TMCAUDCV[2], 0xc9);
}

}  // namespace
