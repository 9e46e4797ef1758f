// The sequencer: tempo, rows, positions, pattern bytes, end markers and the getters.
#include <gtest/gtest.h>

#include "mpt_song_writer.h"
#include "mpt_state.h"
#include "owned_mpt_state.h"

namespace {

// Each test gets a fresh fixture, so the state and its generator are new every time. Within a
// test, Start can be called again on the same state for the next case.
class MptSequencer : public testing::Test {
 protected:
  OwnedMptState owned;
  // Bound to the state inside owned, so it must be declared after owned: members are initialised
  // in declaration order.
  MptState& s = *owned;
  // Loads, resets and plays calls frames; returns the last result.
  int Start(const MptSong& song, int calls = 0) {
    // Loading comes before the reset, which starts the song just loaded. A failed load is reported
    // here, but the test goes on.
    EXPECT_EQ(LoadMpt(s, song), 0);
    mpt_Reset(s);
    int result = 0;
    for (int i = 0; i < calls; ++i) result = mpt_PlayerCall(s);
    return result;
  }
};

// Frames (1-based) in which channel 0 started a note, over the given number of calls.
std::vector<int> NoteFrames(MptState& s, int calls) {
  std::vector<int> frames;
  for (int frame = 1; frame <= calls; ++frame) {
    EXPECT_EQ(mpt_PlayerCall(s), 0) << "frame " << frame;
    // An instrument position of 1 right after a call means the envelope has taken its first step
    // in that call, which marks a note start.
    if (s.MPTChannelInstrPos[0] == 1) frames.push_back(frame);
  }
  return frames;
}

// Row r plays note r, so a skipped or repeated row shows in the note number. Keep rows at 64 or
// fewer: Note(64) would be 0x40, the same byte as Instr(0).
std::vector<uint8_t> NotesEveryRow(int rows) {
  std::vector<uint8_t> pattern;
  for (int r = 0; r < rows; ++r) pattern.push_back(Note(r));
  return pattern;
}

TEST_F(MptSequencer, TempoSetsTheFramesPerRow) {
  struct Case {
    uint8_t tempo;
    int frames_per_row;
  };
  // Tempo 0 counts as 256 frames, as a byte counter that wraps would give.
  for (const Case test : {Case{6, 6}, Case{1, 1}, Case{0, 256}}) {
    SCOPED_TRACE(testing::Message() << "tempo " << int{test.tempo});
    MptSong song = OneChannelSong(NotesEveryRow(64));
    song.tempo = test.tempo;
    Start(song);
    const std::vector<int> frames = NoteFrames(s, 3 * test.frames_per_row);
    // Three rows are played, each starting a note in its first frame: tempo 6 gives frames 1, 7
    // and 13, tempo 0 gives 1, 257 and 513.
    EXPECT_EQ(frames, (std::vector<int>{1, 1 + test.frames_per_row, 1 + 2 * test.frames_per_row}));
    mpt_Free(s);
  }
}

TEST_F(MptSequencer, NewPositionEvery384FramesAtTempo6) {
  MptSong song = OneChannelSong(NotesEveryRow(64));
  song.SetTrack(0, {Play(1, 0), Play(1, 1), EndMarker()});
  Start(song);
  // 64 rows of 6 frames make 384, so call 385 is the first frame of position 1.
  for (int frame = 1; frame <= 385; ++frame) ASSERT_EQ(mpt_PlayerCall(s), 0);
  EXPECT_EQ(s.MPTPlayWalk.TrackPos, 1);
  EXPECT_EQ(s.MPTChannelInstrNote[0], 1);  // row 0 of position 1, transposed by 1
  EXPECT_EQ(s.MPTChannelInstrPos[0], 1);   // started in frame 385
  for (int frame = 386; frame <= 768; ++frame) ASSERT_EQ(mpt_PlayerCall(s), 0);
  // Two positions last 768 frames, and the end marker at position 2 is met only in call 769.
  EXPECT_EQ(mpt_PlayerCall(s), -1);
}

TEST_F(MptSequencer, PatternLengthZeroOrOneMovesOnEveryRow) {
  for (const uint8_t length : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(testing::Message() << "pattern length " << int{length});
    MptSong song = OneChannelSong({Note(7), Note(8)});
    song.pattern_length = length;
    song.tempo = 1;
    song.SetTrack(0, {Play(1, 0), Play(1, 1), Play(1, 2), EndMarker()});
    Start(song);
    for (int frame = 1; frame <= 3; ++frame) {
      ASSERT_EQ(mpt_PlayerCall(s), 0);
      // At tempo 1 a row's only frame is also its last, so after the call TrackPos already names
      // the next position.
      EXPECT_EQ(s.MPTPlayWalk.TrackPos, frame);
      // The transposes 0, 1 and 2 turn note 7 into 7, 8 and 9. If reading went on to the pattern's
      // second byte, frame 2 would give 8 + 1 = 9 instead of 8.
      EXPECT_EQ(s.MPTChannelInstrNote[0], 7 + frame - 1);  // each position from its first byte
    }
    EXPECT_EQ(mpt_PlayerCall(s), -1);
    mpt_Free(s);
  }
}

TEST_F(MptSequencer, BreakEndsThePatternAfterTheRowForAllChannels) {
  // Channel 2 breaks in row 0; channels 3 (read before it) and 1, 0 (read after it) still
  // read their row-0 notes, and nobody reads row 1 of this position.
  MptSong song;
  song.tempo = 1;
  song.patterns[1] = {Note(10), Note(11)};
  song.patterns[2] = {kBreak, Note(21)};
  for (int c = 0; c < 4; ++c)
    song.tracks[c] = {Play(c == 2 ? 2 : 1, c), Play(1, 32 + c), EndMarker()};
  Start(song, 1);
  EXPECT_EQ(s.MPTPlayWalk.TrackPos, 1);
  EXPECT_EQ(s.MPTPlayWalk.PatternPos, 0);
  // Channel 2 met only the break byte and started nothing, so its note is still 0. The others play
  // note 10 plus their own transpose, 10 to 13.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.MPTChannelInstrNote[c], c == 2 ? 0 : 10 + c) << c;
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  // The transposes of position 1 start at 32, so these notes, 42 to 45, cannot be mistaken for row
  // 1 of the old position, which holds note 11.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.MPTChannelInstrNote[c], 10 + 32 + c) << c;
}

TEST_F(MptSequencer, BreakWithPatternLengthZeroStillMovesOn) {
  MptSong song = OneChannelSong({kBreak});
  song.pattern_length = 0;
  song.tempo = 1;
  song.SetTrack(0, {Play(1), Play(1), EndMarker()});
  Start(song, 1);
  // Here the break and the end of the pattern fall in the same row. The position must advance by
  // one, not once for each reason.
  EXPECT_EQ(s.MPTPlayWalk.TrackPos, 1);
  EXPECT_EQ(s.MPTPlayWalk.PatternPos, 0);
}

TEST_F(MptSequencer, EmptyRowCountRestsAfterEachNote) {
  MptSong song = OneChannelSong({Rest(3), Note(5), Note(6), kEmptyStep, Note(7)});
  song.tempo = 1;
  Start(song);
  // At tempo 1 frames are rows: note 5 in row 1, rest in 2 to 4, note 6 in row 5, rest in 6 to 8,
  // the empty step in row 9, rest in 10 to 12, note 7 in row 13.
  EXPECT_EQ(NoteFrames(s, 13), (std::vector<int>{1, 5, 13}));  // the empty step rests 3 too
  EXPECT_EQ(s.MPTChannelInstrNote[0], 7);
}

TEST_F(MptSequencer, ChannelChoicesDoNotCarryOverPositions) {
  MptInstrument loud;
  loud.Steady(0xAF);
  MptSong song = OneChannelSong({Instr(0), Vol(5), Rest(2), Note(1)}, loud);
  // Pattern 2 names no instrument, volume or rest, so anything but the defaults in the second call
  // would have come from pattern 1.
  song.patterns[2] = {Note(2), Note(3)};
  song.pattern_length = 1;
  song.tempo = 1;
  song.SetTrack(0, {Play(1), Play(2), EndMarker()});
  Start(song, 1);
  EXPECT_EQ(s.MPTChannelInstrPointer[0], &s.MPTInstrument[0]);
  EXPECT_EQ(s.MPTChannelMainVolume[0], 5);
  EXPECT_EQ(s.MPTPlayWalk.EmptyPosCounter[0], 0);  // cleared by the new position
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  EXPECT_EQ(s.MPTChannelInstrNote[0], 2);  // read at once: no rest carried over
  EXPECT_EQ(s.MPTChannelInstrPointer[0], &MPTEmptyInstrumentRun);
  EXPECT_EQ(s.MPTChannelMainVolume[0], 15);
  EXPECT_EQ(s.MPTAUDC[0], 0);
}

TEST_F(MptSequencer, VolumeByteHoldsForOneNote) {
  MptSong song = OneChannelSong({Instr(0), Vol(5), Note(1), Note(2)}, MptInstrument{});
  song.tempo = 1;
  Start(song, 1);
  EXPECT_EQ(s.MPTChannelMainVolume[0], 5);
  // The next volume is back at 15 as soon as the note has taken its 5, so the following note needs
  // no volume byte to be loud again.
  EXPECT_EQ(s.MPTChannelNextVolume[0], 15);
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  EXPECT_EQ(s.MPTChannelMainVolume[0], 15);
}

TEST_F(MptSequencer, TransposeWrapsToSixBits) {
  struct Case {
    uint8_t note, transpose, played;
  };
  // The sum keeps its low six bits: 0x3A + 0x10 = 0x4A gives 0x0A, which is 10; 0x05 + 0xF0 = 0xF5
  // gives 0x35; 0x3F + 0x01 = 0x40 gives 0.
  for (const Case test : {Case{0x3A, 0x10, 10}, Case{0x05, 0xF0, 0x35}, Case{0x3F, 0x01, 0}}) {
    MptSong song = OneChannelSong({Note(test.note)});
    song.tracks[0][0] = Play(1, test.transpose);
    Start(song, 1);
    EXPECT_EQ(s.MPTChannelInstrNote[0], test.played)
        << int{test.note} << " + " << int{test.transpose};
    // The frequency must come from the wrapped note as well: note 10 in table 0 is 255 - 10 = 245.
    EXPECT_EQ(s.MPTAUDF[0], Freq(0, test.played));
    mpt_Free(s);
  }
}

TEST_F(MptSequencer, OtherBytesChangeNothing) {
  // The four bytes before the note use up no row: the reader passes over them and still starts
  // note 9 in the first frame.
  MptSong song = OneChannelSong({0x60, 0x7F, 0xD0, 0xDF, Note(9)});
  Start(song, 1);
  EXPECT_EQ(s.MPTChannelInstrNote[0], 9);
  EXPECT_EQ(s.MPTChannelMainInstr[0], 0xFF);
  EXPECT_EQ(s.MPTPlayWalk.EmptyPosNumber[0], 0);
  EXPECT_EQ(s.MPTChannelMainVolume[0], 15);
}

TEST_F(MptSequencer, EndMarkersAndTheirChannelOrder) {
  struct Case {
    std::array<TrackEntry, 4> at_position_1;
    int result;
    uint8_t jump;
  };
  const TrackEntry p = Play(kAbsentPattern);
  // Channels are read from 3 down to 0 and a later marker replaces an earlier one, so the lowest
  // channel with a marker decides: 7 on channel 3 loses to 0 on channel 2. A loop byte of 1 to
  // 0x7F gives -2 and that jump; 0 or one with bit 7 set, such as 0x85, gives -1 and jump 0. The
  // last case shows that pattern byte 0xFF ends the song just as 0x40 does.
  const Case cases[] = {
      {{EndMarker(5), p, p, p}, -2, 5},
      {{p, EndMarker(0), p, p}, -1, 0},
      {{p, p, p, EndMarker(0x85)}, -1, 0},
      {{p, p, p, EndMarker(0x7F)}, -2, 0x7F},
      {{p, p, EndMarker(0), EndMarker(7)}, -1, 0},
      {{p, EndMarker(3), EndMarker(0), p}, -2, 3},
      {{p, p, TrackEntry{0xFF, 0x02}, p}, -2, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "result " << test.result);
    MptSong song = OneChannelSong({Instr(0), Note(4)}, MptInstrument{}.Steady(0x8C));
    song.pattern_length = 1;
    song.tempo = 1;
    for (int c = 0; c < 4; ++c) song.tracks[c] = {c == 0 ? Play(1) : p, test.at_position_1[c]};
    Start(song, 1);
    // Taken while the note still sounds, so the later comparison shows that the ending calls leave
    // the registers alone.
    const std::string registers = RegisterLine(s);
    EXPECT_EQ(mpt_PlayerCall(s), test.result);
    EXPECT_EQ(s.MPTJumpCommandEncountered, test.jump);
    // The end is lasting: further calls return the same result and do not move past position 1.
    for (int again = 0; again < 3; ++again) EXPECT_EQ(mpt_PlayerCall(s), test.result);
    EXPECT_EQ(RegisterLine(s), registers);
    EXPECT_EQ(s.MPTPlayWalk.TrackPos, 1);
    mpt_Free(s);
  }
}

TEST_F(MptSequencer, EndMarkerAtPositionZeroEndsAtOnce) {
  MptSong song;
  // Only channel 3 has a marker, at its first entry; one channel is enough to end the song for
  // all.
  song.tracks[3] = {EndMarker()};
  Start(song);
  EXPECT_EQ(mpt_PlayerCall(s), -1);
  EXPECT_EQ(RegisterLine(s), "00 00 00 00 00 00 00 00 00");
}

TEST_F(MptSequencer, ResetPutsTheSongAtItsStart) {
  MptSong song = OneChannelSong({Instr(0), Vol(3), Rest(4), Note(4)}, MptInstrument{}.Steady(0x8C));
  song.pattern_length = 2;
  song.SetTrack(0, {Play(1), Play(1), EndMarker()});
  // A position lasts 2 rows of 6 frames, so call 20 is the second frame of the last row of
  // position 1. Tempo, row, position and rest are all under way when the reset comes.
  Start(song, 20);
  mpt_Reset(s);
  EXPECT_EQ(s.MPTPlayWalk.TempoCounter, 0);
  EXPECT_EQ(s.MPTPlayWalk.TrackPos, 0);
  EXPECT_EQ(s.MPTPlayWalk.PatternPos, 0);
  EXPECT_EQ(s.MPTJumpCommandEncountered, 0xFF);
  EXPECT_EQ(s.MPTAUDCTL, 0);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(s.MPTAUDF[c], 0);
    EXPECT_EQ(s.MPTAUDC[c], 0);
    EXPECT_EQ(s.MPTPlayWalk.PatternProcPos[c], 0);
    EXPECT_EQ(s.MPTPlayWalk.EmptyPosNumber[c], 0);
    EXPECT_EQ(s.MPTPlayWalk.EmptyPosCounter[c], 0);
    EXPECT_EQ(s.MPTChannelNextVolume[c], 15);
    EXPECT_EQ(s.MPTChannelMainInstr[c], 0xFF);
    EXPECT_EQ(s.MPTChannelInstrPointer[c], &MPTEmptyInstrumentRun);
    // The channel's frequency restarts from note 0 of table 0, which is 255, although the AUDF
    // register itself is 0.
    EXPECT_EQ(s.MPTChannelInstrFreq[c], Freq(0, 0));
  }
}

TEST_F(MptSequencer, GettersFoldTheChannelAndIgnoreTheChip) {
  MptSong song = OneChannelSong({Instr(0), Note(4)}, MptInstrument{}.Steady(0x8C), 1);
  // Replaces the record that OneChannelSong stored, because AUDCTL has to be set as well. Steady
  // returns the instrument itself, so the assignment changes the object whose bytes are returned.
  song.instruments[0] = [] {
    MptInstrument instrument;
    instrument.Steady(0x8C).audctl = 0x01;
    return instrument.Bytes();
  }();
  Start(song, 1);
  // Channel 5 is read as channel 1, the one this song plays on.
  EXPECT_EQ(mpt_GetAUDF(s, 5), s.MPTAUDF[1]);
  EXPECT_EQ(mpt_GetAUDC(s, 5), 0x8C);
  EXPECT_EQ(mpt_GetAUDCTL(s, 1), 0x01);
  EXPECT_EQ(mpt_GetAUDCTL(s, 0), 0x01);
  EXPECT_EQ(mpt_GetFPJ(s), 1);
}

}  // namespace
