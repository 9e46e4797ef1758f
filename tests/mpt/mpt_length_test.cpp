// Song length by the walk, and seeking by silent play: both must agree with ordinary play.
#include <gtest/gtest.h>

#include <cstring>

#include "mpt_song_writer.h"
#include "mpt_state.h"
#include "owned_mpt_state.h"

namespace {

class MptLength : public testing::Test {
 protected:
  OwnedMptState owned;
  MptState& s = *owned;
};

// Player calls that return 0 from mpt_Reset until the end (at most limit).
int PlayedFrames(MptState& s, int limit) {
  mpt_Reset(s);
  int frames = 0;
  while (frames < limit && mpt_PlayerCall(s) == 0) ++frames;
  return frames;
}

std::vector<uint8_t> Steps(int rows) {
  return std::vector<uint8_t>(rows, kEmptyStep);
}

MptSong SongOf(uint8_t pattern_length, uint8_t tempo, std::vector<std::vector<uint8_t>> patterns) {
  MptSong song;
  song.pattern_length = pattern_length;
  song.tempo = tempo;
  std::vector<TrackEntry> track;
  for (size_t p = 0; p < patterns.size(); ++p) {
    song.patterns[static_cast<int>(p)] = patterns[p];
    track.push_back(Play(static_cast<int>(p)));
  }
  track.push_back(EndMarker());
  song.SetTrack(0, track);
  return song;
}

struct LengthCase {
  const char* what;
  MptSong song;
  int32_t length_ms;
};

// Channel 0 breaks in row 0 while channel 3 starts a rest of 40 rows.
MptSong RestAcrossBreakSong() {
  MptSong song = SongOf(64, 2, {{kBreak}, Steps(64)});
  song.patterns[5] = {Rest(40), Note(1), Note(2)};
  song.tracks[3] = {Play(5), Play(5), EndMarker()};
  return song;
}

// Position 2 names channel 0's pattern of position 0 again, but another pattern on channel 1,
// which breaks in row 4; position 3 repeats position 1 whole.
MptSong RepeatedPatternsSong() {
  MptSong song = SongOf(64, 1, {Steps(64), {kBreak}});
  song.patterns[2] = Steps(64);
  song.patterns[3] = {Rest(3), kEmptyStep, kBreak};
  song.SetTrack(0, {Play(0), Play(1), Play(0), Play(1), EndMarker()});
  song.SetTrack(1, {Play(2), Play(2), Play(3), Play(2), EndMarker()});
  return song;
}

std::vector<LengthCase> LengthCases() {
  MptSong late_break = SongOf(64, 6, {Steps(64)});
  late_break.patterns[6] = {Rest(14), kEmptyStep, kBreak};  // breaks in row 15
  late_break.tracks[2] = {Play(6), EndMarker()};
  return {
      {"two positions of 64 rows at tempo 6", SongOf(64, 6, {Steps(64), Steps(64)}),
       2 * 64 * 6 * 20},
      {"pattern length 0 counts as 1", SongOf(0, 1, {Steps(3), Steps(3), Steps(3)}), 3 * 20},
      {"tempo 0 counts as 256", SongOf(1, 0, {Steps(1)}), 256 * 20},
      {"both", SongOf(0, 0, {Steps(1), Steps(1)}), 2 * 256 * 20},
      {"pattern length 255 on the empty pattern", SongOf(255, 1, {{}}), 255 * 20},
      {"empty-row counts", SongOf(8, 3, {{Rest(3), Note(1), Rest(0), Note(1), Note(2)}}),
       8 * 3 * 20},
      {"break in row 15 of 64",
       SongOf(64, 6,
              {[] {
                 std::vector<uint8_t> p = Steps(15);
                 p.push_back(kBreak);
                 return p;
               }(),
               Steps(64)}),
       (16 + 64) * 6 * 20},
      {"break by a resting channel's neighbour in row 15", late_break, 16 * 6 * 20},
      {"rest across a break", RestAcrossBreakSong(), (1 + 64) * 2 * 20},
      {"break with pattern length 0", SongOf(0, 2, {{kBreak}, {kBreak}}), 2 * 2 * 20},
      {"end marker at position 0", SongOf(64, 6, {}), 0},
      {"patterns met again, on one channel or on all", RepeatedPatternsSong(),
       (64 + 1 + 5 + 1) * 20},
  };
}

TEST_F(MptLength, WalkMatchesTheFormulaAndThePlay) {
  for (const LengthCase& test : LengthCases()) {
    SCOPED_TRACE(test.what);
    ASSERT_EQ(LoadMpt(s, test.song), 0);
    EXPECT_EQ(mpt_GetRealSongLengthInMs(s), test.length_ms);
    EXPECT_EQ(PlayedFrames(s, 1 << 20) * 20, test.length_ms);
    mpt_Free(s);
  }
}

TEST_F(MptLength, RestIsClearedAtTheNewPositionInPlay) {
  ASSERT_EQ(LoadMpt(s, RestAcrossBreakSong()), 0);
  mpt_Reset(s);
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  EXPECT_EQ(s.MPTPlayWalk.TrackPos, 1);
  EXPECT_EQ(s.MPTPlayWalk.EmptyPosCounter[3], 0);
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  ASSERT_EQ(mpt_PlayerCall(s), 0);  // the next row: channel 3 reads its pattern from the start
  EXPECT_EQ(s.MPTChannelInstrNote[3], 1);
  EXPECT_EQ(s.MPTChannelInstrPos[3], 1);
}

TEST_F(MptLength, SongWithoutEndMarkerEndsItsWalkAtTheWrapAndPlaysOn) {
  MptSong song = SongOf(2, 1, {Steps(2)});
  for (auto& track : song.tracks) track.assign(256, Play(0));
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(mpt_GetRealSongLengthInMs(s), 256 * 2 * 20);
  EXPECT_EQ(PlayedFrames(s, 3 * 512), 3 * 512);
  EXPECT_EQ(s.MPTPlayWalk.TrackPos, 0);  // wrapped round twice... and on
}

// Every part of the player's state, to compare a seek with continuous play.
std::string PlayerState(const MptState& s) {
  std::string state;
  const auto add = [&state](const void* data, size_t size) {
    state.append(static_cast<const char*>(data), size);
  };
  add(&s.MPTPlayWalk.TempoCounter, 1);
  add(&s.MPTPlayWalk.TrackPos, 1);
  add(&s.MPTPlayWalk.PatternPos, 1);
  add(&s.MPTJumpCommandEncountered, 1);
  add(s.MPTPlayWalk.PatternProcPos, sizeof s.MPTPlayWalk.PatternProcPos);
  add(s.MPTPlayWalk.EmptyPosNumber, 4);
  add(s.MPTPlayWalk.EmptyPosCounter, 4);
  add(s.MPTChannelNextVolume, 4);
  add(s.MPTChannelMainInstr, 4);
  add(s.MPTAUDF, 4);
  add(s.MPTAUDC, 4);
  add(s.MPTChannelAUDCTL, 4);
  add(&s.MPTAUDCTL, 1);
  add(&s.MPTJoinNote, 1);
  add(s.MPTChannelInstrPointer, sizeof s.MPTChannelInstrPointer);
  add(s.MPTChannelInstrPos, sizeof s.MPTChannelInstrPos);
  add(s.MPTChannelInstrNote, 4);
  add(s.MPTChannelMainVolume, 4);
  add(s.MPTChannelInstrVolume, 4);
  add(s.MPTChannelInstrFreq, 4);
  add(s.MPTChannelDecVolCounter, 4);
  add(s.MPTChannelTransposeNumber, 4);
  add(s.MPTEffectDelay, 4);
  add(s.MPTChannelEffect, 4);
  add(s.MPTChannelEffectParam, 4);
  add(s.MPTEffectHelper2, 4);
  return state;
}

// Every feature but the random command: instruments with envelopes, commands, offsets,
// effects, filters and a join; rests, volumes, breaks and transposes over five positions.
MptSong BusySong() {
  MptSong song;
  song.pattern_length = 48;
  song.tempo = 4;
  MptInstrument a;
  for (int s = 0; s < 16; ++s) a.audc[s] = static_cast<uint8_t>(0xA0 | (15 - s));
  a.command = {Command(1, 1), Command(2, 2), 0,         Command(3, 3), Command(4, 1),
               Command(5, 1), Command(6, 1), Command(9)};
  a.params = {3, 0x40, 5, 7, 0, 0, 0, 0};
  a.effect = 0x63;
  a.control = 0x11;
  a.dec_speed = 3;
  a.audctl = 0x04;
  a.note_offsets = {0, 12, 7, 0};
  MptInstrument b;
  b.Steady(0x68).effect = 0x72;
  b.control = 0x30;
  b.audctl = 0x52;
  MptInstrument c;
  c.Steady(0xC7).effect = 0x01;
  c.dec_speed = 1;
  song.instruments[0] = a.Bytes();
  song.instruments[1] = b.Bytes();
  song.instruments[2] = c.Bytes();
  song.patterns[0] = {Instr(0), Rest(1),  Note(20),   Vol(9),  Note(22),
                      Instr(2), Note(24), kEmptyStep, Rest(3), Note(30)};
  song.patterns[1] = {Instr(1), Note(13), Rest(5), Note(15), Vol(4), Note(17)};
  song.patterns[2] = {Instr(2), Note(40), Rest(9), kEmptyStep, Note(41), kBreak};  // 22 rows
  song.patterns[3] = {Rest(7), Instr(0), Note(5), Note(6), Instr(1), Note(7)};
  for (int ch = 0; ch < 4; ++ch) {
    song.tracks[ch] = {Play(ch, 0),    Play((ch + 1) % 4, 2), Play((ch + 2) % 4, 0xFE),
                       Play(ch, 0x30), Play((ch + 3) % 4, 1), EndMarker()};
  }
  return song;
}

TEST_F(MptLength, SeekReachesTheStateOfContinuousPlay) {
  ASSERT_EQ(LoadMpt(s, BusySong()), 0);
  const int length_frames = mpt_GetRealSongLengthInMs(s) / 20;
  ASSERT_EQ(length_frames, 5 * 22 * 4);
  for (const int32_t ms : {21, 1000, 2000, 3020, 4999, mpt_GetRealSongLengthInMs(s)}) {
    SCOPED_TRACE(testing::Message() << ms << " ms");
    mpt_Reset(s);
    for (int f = 0; f < (ms - 1) / 20; ++f) ASSERT_EQ(mpt_PlayerCall(s), 0);
    const std::string played = PlayerState(s);
    std::vector<std::string> following;
    for (int f = 0; f < 50; ++f) {
      mpt_PlayerCall(s);
      following.push_back(RegisterLine(s));
    }
    mpt_PlayerCall(s);  // leave some state behind that the seek must undo
    mpt_MakeJumpToMs(s, ms);
    EXPECT_EQ(PlayerState(s), played);
    for (int f = 0; f < 50; ++f) {
      mpt_PlayerCall(s);
      ASSERT_EQ(RegisterLine(s), following[f]) << "frame " << f << " after the seek";
    }
  }
}

// The walk reads the rows with notes silent: measuring again in the middle of a song changes
// nothing of the player's state, and the song plays on as before.
TEST_F(MptLength, WalkLeavesThePlayerAsItIs) {
  ASSERT_EQ(LoadMpt(s, BusySong()), 0);
  const int32_t length = mpt_GetRealSongLengthInMs(s);
  for (const int frames : {0, 1, 37, 200}) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    mpt_Reset(s);
    for (int f = 0; f < frames; ++f) ASSERT_EQ(mpt_PlayerCall(s), 0);
    const std::string before = PlayerState(s);
    mpt_EvaluateSongForInformation(s);
    EXPECT_EQ(PlayerState(s), before);
    EXPECT_EQ(mpt_GetRealSongLengthInMs(s), length);
  }
}

TEST_F(MptLength, SeekPlaysOneFrameFor20MsBelowTheTarget) {
  MptSong song = SongOf(64, 0, {{Note(3)}});
  ASSERT_EQ(LoadMpt(s, song), 0);
  // mpt_Reset leaves the frame's AUDCTL requests and join note to the next frame: the state to
  // compare with is that of a reset after this song has played, not that of a new state.
  mpt_Reset(s);
  mpt_PlayerCall(s);
  mpt_Reset(s);
  const std::string reset_state = PlayerState(s);
  struct Case {
    int32_t ms;
    int32_t frames;
  };
  for (const Case test : {Case{0, 0}, Case{20, 0}, Case{21, 1}, Case{40, 1}, Case{41, 2},
                          Case{1000, 49}, Case{1001, 50}, Case{-40, 0}}) {
    for (int f = 0; f < 7; ++f) mpt_PlayerCall(s);
    mpt_MakeJumpToMs(s, test.ms);
    if (test.frames == 0) {
      EXPECT_EQ(PlayerState(s), reset_state) << test.ms << " ms";
    } else {
      EXPECT_EQ(s.MPTChannelInstrPos[0], test.frames)
          << test.ms << " ms";  // one note since frame 1
    }
  }
}

TEST_F(MptLength, SeekPastTheEndEndsTheSong) {
  ASSERT_EQ(LoadMpt(s, BusySong()), 0);
  for (const int32_t ms : {mpt_GetRealSongLengthInMs(s) + 20, mpt_GetRealSongLengthInMs(s) + 1000,
                           int32_t{0x7FFFFFFF}}) {
    mpt_MakeJumpToMs(s, ms);
    EXPECT_LT(mpt_PlayerCall(s), 0) << ms << " ms";
  }
}

}  // namespace
