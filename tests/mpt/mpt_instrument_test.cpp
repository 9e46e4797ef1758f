// Instruments: envelope, volume, commands, note offsets, effects, the filter write and the
// joined divider.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "mpt_song_writer.h"
#include "mpt_state.h"
#include "owned_mpt_state.h"

namespace {

// One channel's register values after one frame. The defaulted comparison lets a test check
// divider, distortion with volume, and AUDCTL request in a single EXPECT_EQ.
struct Frame {
  uint8_t audf, audc, audctl;
  bool operator==(const Frame&) const = default;
};
// Printed by gtest when a comparison fails. The int conversions keep uint8_t from being written as
// a character, and std::dec is restored because std::hex would stick to the stream.
std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << "{" << int{f.audf} << ", 0x" << std::hex << int{f.audc} << ", 0x" << int{f.audctl}
             << std::dec << "}";
}

// Drives single channels through mpt_SetInstr and mpt_PlayInstr, without the sequencer, so no join
// takes place here. The reference s is bound to *owned and therefore has to stay declared after
// it.
class MptInstruments : public testing::Test {
 protected:
  OwnedMptState owned;
  MptState& s = *owned;

  // Loads a song holding the instruments 0, 1, ... and resets it.
  void Load(const std::vector<MptInstrument>& instruments) {
    MptSong song;
    // The position in the vector becomes the instrument's number, which PlayNote later takes.
    for (size_t n = 0; n < instruments.size(); ++n) {
      song.instruments[static_cast<int>(n)] = instruments[n].Bytes();
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(LoadMpt(s, song), 0);
    mpt_Reset(s);
  }

  // Starts the instrument on the channel and plays it for the given number of frames.
  std::vector<Frame> PlayNote(uint8_t channel, uint8_t instrument, uint8_t note, uint8_t volume,
                              int frames) {
    // The note is started once and then advanced one frame per mpt_PlayInstr, so element i of the
    // result is the state after frame i, counted from 0.
    mpt_SetInstr(s, channel, instrument, note, volume);
    std::vector<Frame> played;
    for (int i = 0; i < frames; ++i) {
      mpt_PlayInstr(s, channel);
      // Takes the channel's own AUDCTL request, not the player's MPTAUDCTL, which the channel pair
      // tests look at.
      played.push_back({s.MPTAUDF[channel], s.MPTAUDC[channel], s.MPTChannelAUDCTL[channel]});
    }
    return played;
  }
  static std::vector<uint8_t> Dividers(const std::vector<Frame>& frames) {
    std::vector<uint8_t> audf;
    for (const Frame& f : frames) audf.push_back(f.audf);
    return audf;
  }
  static std::vector<int> Volumes(const std::vector<Frame>& frames) {
    std::vector<int> volumes;
    // The low four bits of AUDC hold the volume, the high four the distortion.
    for (const Frame& f : frames) volumes.push_back(f.audc & 0x0F);
    return volumes;
  }
};

TEST_F(MptInstruments, EmptyInstrumentIsSilentOnTableZero) {
  Load({MptInstrument{}.Steady(0xAF)});
  // 0xFF and 32 lie outside the 32 instrument slots, while 1 is a slot this song leaves empty.
  // Instrument 0 is loud, so falling back to it would show. 40 frames also run well past the 16
  // envelope steps.
  for (const uint8_t number : {uint8_t{0xFF}, uint8_t{32}, uint8_t{1}}) {
    for (const Frame& f : PlayNote(2, number, 9, 15, 40)) {
      EXPECT_EQ(f, (Frame{Freq(0, 9), 0, 0})) << "instrument " << int{number};
    }
  }
}

TEST_F(MptInstruments, VolumeIsMainPlusEnvelopeMinus15) {
  struct Case {
    uint8_t main, envelope, volume;
  };
  // The sum stops at 0: 8 + 4 - 15 = -3 gives 0, while 8 + 8 - 15 gives 1. Only the low four bits
  // of the main volume count, so 0x1A acts as 10 and yields 10 + 10 - 15 = 5.
  for (const Case test : {Case{15, 9, 9}, Case{8, 4, 0}, Case{8, 8, 1}, Case{0, 15, 0},
                          Case{15, 15, 15}, Case{10, 10, 5}, Case{0x1A, 10, 5}}) {
    Load({MptInstrument{}.Steady(static_cast<uint8_t>(0xA0 | test.envelope))});
    const Frame f = PlayNote(0, 0, 3, test.main, 1)[0];
    EXPECT_EQ(f.audc, 0xA0 | test.volume) << int{test.main} << " " << int{test.envelope};
    mpt_Free(s);
  }
}

TEST_F(MptInstruments, VolumeDecreasesAfterTheEnvelope) {
  struct Case {
    uint8_t speed;
    std::vector<int> frames_16_on;
  };
  // The speed is the number of frames each volume lasts, counted from frame 15, the last envelope
  // step. At speed 2, volume 3 fills frames 15 and 16, volume 2 frames 17 and 18, and so on down
  // to 0, where it stays. At speed 1 frame 16 already has volume 2. Speed 0 never lowers it.
  const Case cases[] = {
      {2, {3, 2, 2, 1, 1, 0, 0, 0, 0}},
      {1, {2, 1, 0, 0, 0}},
      {0, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const Case& test : cases) {
    MptInstrument instrument;
    // The main volume is 15 in this test, so the envelope's volume passes unchanged (15 + 3 - 15 =
    // 3) and the decrease starts from 3.
    instrument.Steady(0x25).audc[15] = 0xC3;  // step 15: other distortion, volume 3
    instrument.dec_speed = test.speed;
    Load({instrument});
    const std::vector<Frame> played =
        PlayNote(1, 0, 3, 15, 16 + static_cast<int>(test.frames_16_on.size()));
    const std::vector<int> volumes = Volumes(played);
    EXPECT_EQ(std::vector<int>(volumes.begin() + 16, volumes.end()), test.frames_16_on)
        << "speed " << int{test.speed};
    // Frame 14 still has the distortion of the earlier steps, so the change seen below comes from
    // step 15 alone.
    EXPECT_EQ(played[14].audc & 0xF0, 0x20);
    EXPECT_EQ(played.back().audc & 0xF0, 0xC0);  // step 15's distortion holds
    mpt_Free(s);
  }
}

TEST_F(MptInstruments, ControlByteChoosesTableAndDelaysTheEffect) {
  MptInstrument instrument;
  instrument.Steady(0xAF);
  instrument.control = 0x23;  // table 2, effect delay 3 x 4 frames
  instrument.effect = 0x11;   // effect 1: divider - 1
  // The first four envelope steps carry a command, which holds back both the note offsets and the
  // countdown of the effect delay.
  for (int step = 0; step < 4; ++step) instrument.command[step] = Command(8);
  instrument.note_offsets = {0, 1, 2, 3};
  Load({instrument});
  const std::vector<uint8_t> audf = Dividers(PlayNote(3, 0, 20, 15, 24));
  std::vector<uint8_t> expected(4, Freq(2, 20));  // command frames: neither delay nor offsets
  for (int f = 4; f < 24; ++f) {
    // Offsets count from the first frame without a command, so frame 4 uses offset 0 and frame 7
    // offset 3. The delay of 12 frames also starts at frame 4, so the effect first lowers the
    // divider in frame 4 + 12 = 16.
    const uint8_t divider = Freq(2, 20 + (f - 4) % 4);
    expected.push_back(static_cast<uint8_t>(f < 16 ? divider : divider - 1));
  }
  EXPECT_EQ(audf, expected);
}

TEST_F(MptInstruments, NoteOffsetsStepEveryFrameModulo64) {
  struct Case {
    std::array<uint8_t, 4> offsets;
    uint8_t note;
    std::vector<int> notes;
  };
  // The four offsets repeat every four frames, and the sum with the note is taken modulo 64: 62 +
  // 5 = 67 gives note 3, 0 + 0xFF gives 63, and 0x40 leaves the note as it is.
  const Case cases[] = {
      {{0, 4, 7, 0}, 20, {20, 24, 27, 20, 20, 24, 27, 20, 20}},
      {{5, 0, 0, 0}, 62, {3, 62, 62, 62, 3}},
      {{0xFF, 0x40, 0, 0}, 0, {63, 0, 0, 0, 63}},
  };
  for (const Case& test : cases) {
    MptInstrument instrument;
    instrument.Steady(0xAF).note_offsets = test.offsets;
    Load({instrument});
    std::vector<uint8_t> expected;
    for (const int n : test.notes) expected.push_back(Freq(0, n));
    EXPECT_EQ(Dividers(PlayNote(0, 0, test.note, 15, static_cast<int>(test.notes.size()))),
              expected)
        << "note " << int{test.note};
    mpt_Free(s);
  }
}

TEST_F(MptInstruments, EnvelopeCommands) {
  struct Case {
    uint8_t command_byte;  // in envelope steps 0 and 1; parameters 2 = 3, 5 = 0x33, 6 = 60, 7 = 20
    uint8_t channel;
    uint8_t audf0, audf1, audctl;
  };
  // The plain divider of note 10, without offset. Command frames start from it, since the note
  // offsets apply only in frames without a command.
  const uint8_t f = Freq(0, 10);
  // Command 1 sets the divider to the parameter. Command 2 adds the parameter again in each frame
  // (f + 3, then f + 6), whereas command 3 adds it to the note without piling up, so both frames
  // give note 13. Commands 4, 5 and 6 set the divider like command 1 and also request AUDCTL bits;
  // for command 4 these depend on the channel. Commands 8, 9, 12 and 15 leave the plain note.
  const Case cases[] = {
      {Command(1, 5), 0, 0x33, 0x33, 0x00},
      {uint8_t(Command(1, 5) | 0x10), 0, 0x33, 0x33, 0x00},  // bit 4 ignored
      {Command(2, 2), 0, uint8_t(f + 3), uint8_t(f + 6), 0x00},
      {Command(2, 7), 0, uint8_t(f + 20), uint8_t(f + 40), 0x00},  // wraps
      {Command(3, 2), 0, Freq(0, 13), Freq(0, 13), 0x00},
      {Command(3, 6), 0, Freq(0, 6), Freq(0, 6), 0x00},  // (10 + 60) mod 64
      {Command(4, 5), 0, 0x33, 0x33, 0x40},
      {Command(4, 5), 1, 0x33, 0x33, 0x00},
      {Command(4, 5), 2, 0x33, 0x33, 0x20},
      {Command(4, 5), 3, 0x33, 0x33, 0x00},
      {Command(5, 5), 1, 0x33, 0x33, 0x80},
      {Command(6, 5), 3, 0x33, 0x33, 0x01},
      {Command(8, 5), 0, f, f, 0x00},
      {Command(9, 5), 1, f, f, 0x00},
      {Command(12, 5), 2, f, f, 0x00},
      {Command(15, 5), 3, f, f, 0x00},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "command byte 0x" << std::hex << int{test.command_byte}
                                    << " on channel " << int{test.channel});
    MptInstrument instrument;
    instrument.Steady(0xAF);
    // The same command in two steps running tells a value that accumulates from one that is merely
    // set again.
    instrument.command[0] = instrument.command[1] = test.command_byte;
    instrument.params = {0, 0, 0x03, 0, 0, 0x33, 60, 0x14};
    instrument.audctl = 0x54;  // asked for only in frames without command
    // With 1 in all four places, a frame without command plays note 11 whichever offset is due,
    // and a command frame that wrongly used offsets would differ from note 10.
    instrument.note_offsets = {1, 1, 1, 1};
    Load({instrument});
    // A marker value, to show whether the filter wrote channel 2's divider while another channel
    // was playing.
    s.MPTAUDF[2] = s.MPTAUDF[3] = 0x99;
    const std::vector<Frame> played = PlayNote(test.channel, 0, 10, 15, 3);
    EXPECT_EQ(played[0], (Frame{test.audf0, 0xAF, test.audctl}));
    EXPECT_EQ(played[1], (Frame{test.audf1, 0xAF, test.audctl}));
    // Neither the divider sum of command 2 nor the note change of command 3 carries over: step 2
    // is back at note 10 + 1.
    EXPECT_EQ(played[2], (Frame{Freq(0, 11), 0xAF, 0x54}));  // step 2: no command
    if (test.channel != 2) {  // only channel 0's filter writes channel 2, and only at step 2
      // The request 0x54 contains the filter bit 0x04. The filter's note is 11 plus parameter 0,
      // which is 0 here, and its divider is one above that note's.
      EXPECT_EQ(s.MPTAUDF[2], test.channel == 0 ? Freq(0, 11) + 1 : 0x99);
    }
    mpt_Free(s);
  }
}

// The next draws of rand(), learnt in a child process that inherits the generator's state, so
// that the player makes the very same draws here.
std::vector<uint32_t> NextLibraryDraws(int count) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The child advances only its own copy of the generator, so the parent's next rand() is still
  // the first of these draws.
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < count; ++i) {
      const int r = std::rand();
      if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
    }
    // _exit skips the exit handlers and the flushing of stdio buffers inherited from the parent,
    // which would otherwise run or print twice.
    _exit(0);
  }
  // The parent must drop its own write end: otherwise a read after the child's early death would
  // block forever instead of reporting end of file.
  close(fds[1]);
  std::vector<uint32_t> draws(count);
  for (uint32_t& r : draws) EXPECT_EQ(read(fds[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading, so a child blocked on a full pipe can't deadlock with the parent;
  // it also reaps the child.
  waitpid(child, &status, 0);
  return draws;
}

// The next draws of a song's generator, left where it is.
std::vector<uint32_t> NextDraws(OwnedMptState& song, int count) {
  // The state of rand() lives in the C library, so there is no song field to copy and draw ahead
  // from; the child process does it instead.
  if (song.random().kind == RandomKind::kLibraryRand) return NextLibraryDraws(count);
  SongRandom ahead = song.random();
  std::vector<uint32_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(DrawSongRandom(ahead));
  return draws;
}

TEST(MptInstrumentDraws, CommandSevenMasksWithOneDrawOfTheSongsGeneratorPerFrame) {
  MptInstrument instrument;
  instrument.Steady(0xAF);
  for (int step = 0; step < 16; ++step) instrument.command[step] = Command(7, 3);
  instrument.params[3] = 0xF5;
  MptSong song;
  song.instruments[0] = instrument.Bytes();
  for (const RandomKind kind : {RandomKind::kFresh, RandomKind::kLibraryRand}) {
    SCOPED_TRACE(kind == RandomKind::kFresh ? "fresh generator" : "the C library's rand()");
    // The kind of generator is chosen when the state is built, hence a new state per kind and no
    // shared fixture.
    OwnedMptState owned(kind);
    MptState& s = *owned;
    ASSERT_EQ(LoadMpt(s, song), 0);
    mpt_Reset(s);
    // Sixteen draws for the sixteen frames, and one more to find out where the generator stands
    // afterwards. They have to be taken before the player runs.
    const std::vector<uint32_t> draws = NextDraws(owned, 17);
    const uint32_t next_library_draw = NextLibraryDraws(1)[0];
    mpt_SetInstr(s, 0, 0, 10, 15);
    for (int i = 0; i < 16; ++i) {
      mpt_PlayInstr(s, 0);
      // The draw is reduced modulo 255 before masking: a draw of 300 gives 45 = 0x2D, and 0x2D &
      // 0xF5 = 0x25.
      EXPECT_EQ(s.MPTAUDF[0], 0xF5 & (draws[i] % 255)) << "frame " << i;
    }
    EXPECT_EQ(DrawSongRandom(owned.random()), draws[16]);  // exactly one draw per frame
    // A song's own generator leaves the process's rand() alone.
    if (kind == RandomKind::kFresh) {
      // Checked just for the song's own generator, because with the library kind the player itself
      // has moved rand() on.
      EXPECT_EQ(static_cast<uint32_t>(std::rand()), next_library_draw);
    }
  }
}

struct EffectCase {
  const char* what;
  uint8_t effect_byte;
  // One entry per frame from the note's start, and its length decides how many frames the test
  // plays.
  std::vector<int> offsets;  // added to the divider, or to the note for the note effects
  bool on_note;
};

std::vector<int> Repeat(std::vector<int> pattern, int times) {
  std::vector<int> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
  return out;
}

// A swing with parameter p runs from p down to -(p + 1), here 3 to -4, in a period of 14 frames.
// Two periods show that the 0 at the end is followed by 1 again.
const std::vector<int> kSwingP3 = Repeat({1, 2, 3, 2, 1, 0, -1, -2, -3, -4, -3, -2, -1, 0}, 2);

// Has to stay below kSwingP3, which it copies: objects in one source file are initialised in the
// order of their definitions. In the effect byte, bits 4 to 6 are the effect's number and the low
// four bits its parameter, so 0x93 acts like 0x13.
const EffectCase kEffects[] = {
    {"0 vibrato", 0x02, {0, 2, 0, -2, 0, 2, 0, -2}, false},
    {"0 with p 0", 0x00, {0, 0, 0, 0}, false},
    {"1 down", 0x13, {-3, -3, -3}, false},
    {"1, bit 7 ignored", 0x93, {-3, -3, -3}, false},
    {"2 divider rises", 0x20, {1, 2, 3, 4}, false},
    {"3 note rises", 0x30, {1, 2, 3, 4}, true},
    {"4 divider falls", 0x40, {-1, -2, -3}, false},
    {"5 note falls", 0x50, {-1, -2, -3}, true},
    {"6 swing p 3", 0x63, kSwingP3, false},
    {"7 note swing p 3", 0x73, kSwingP3, true},
};

TEST_F(MptInstruments, Effects) {
  for (const EffectCase& test : kEffects) {
    SCOPED_TRACE(test.what);
    MptInstrument instrument;
    instrument.Steady(0xAF).effect = test.effect_byte;
    Load({instrument});
    std::vector<uint8_t> expected;
    for (const int offset : test.offsets) {
      // Note effects wrap within the 64 notes of the table, divider effects within the eight bits
      // of the register.
      expected.push_back(test.on_note ? Freq(0, (20 + offset) & 0x3F)
                                      : static_cast<uint8_t>(Freq(0, 20) + offset));
    }
    EXPECT_EQ(Dividers(PlayNote(3, 0, 20, 15, static_cast<int>(expected.size()))), expected);
    mpt_Free(s);
  }
}

TEST_F(MptInstruments, SwingWithParameterZeroClimbsThroughAllValues) {
  MptInstrument instrument;
  instrument.Steady(0xAF).effect = 0x60;
  Load({instrument});
  const std::vector<uint8_t> audf = Dividers(PlayNote(3, 0, 20, 15, 262));
  std::vector<uint8_t> expected;
  // The first step to 1 is already past the upper limit 0, so the offset climbs until the byte
  // wraps: frame 254 has 255, and frame 255 is back at 0. From there it swings between 0 and -1,
  // the usual p to -(p + 1) with p = 0.
  for (int f = 0; f < 255; ++f) expected.push_back(static_cast<uint8_t>(Freq(0, 20) + f + 1));
  for (const int offset : {0, -1, 0, -1, 0, -1, 0}) {
    expected.push_back(static_cast<uint8_t>(Freq(0, 20) + offset));
  }
  EXPECT_EQ(audf, expected);
}

TEST_F(MptInstruments, FramesPlayedStopCountingAt0x40000000) {
  Load({MptInstrument{}});
  mpt_SetInstr(s, 0, 0, 1, 15);
  // Set after mpt_SetInstr and one below the limit, so the first call reaches the limit and the
  // second has to leave it there.
  s.MPTChannelInstrPos[0] = 0x3FFFFFFF;
  mpt_PlayInstr(s, 0);
  EXPECT_EQ(s.MPTChannelInstrPos[0], 0x40000000);
  mpt_PlayInstr(s, 0);
  EXPECT_EQ(s.MPTChannelInstrPos[0], 0x40000000);
}

// The sequencer's view: channels 3 to 0 in turn, then the join.
class MptChannelPairs : public MptInstruments {
 protected:
  // Channel c plays note notes[c] with instrument instruments[c] (-1: none) for one row.
  void Start(const std::vector<MptInstrument>& records, std::array<int, 4> instruments,
             std::array<int, 4> notes) {
    MptSong song;
    for (size_t n = 0; n < records.size(); ++n) {
      song.instruments[static_cast<int>(n)] = records[n].Bytes();
    }
    // Tempo 0 counts as 256 frames per row, so the few player calls of a test all stay within the
    // first row.
    song.tempo = 0;
    for (int c = 0; c < 4; ++c) {
      std::vector<uint8_t> pattern;
      // The instrument byte precedes the note it applies to. A channel given -1 never selects one
      // and plays its note silently, with AUDC 0 but its divider still set.
      if (instruments[c] >= 0) pattern.push_back(Instr(instruments[c]));
      pattern.push_back(Note(notes[c]));
      song.patterns[c] = pattern;
      song.tracks[c] = {Play(c), EndMarker()};
    }
    ASSERT_EQ(LoadMpt(s, song), 0);
    mpt_Reset(s);
  }
};

TEST_F(MptChannelPairs, JoinOfChannelsZeroAndOne) {
  MptInstrument joined;
  joined.Steady(0xAF).audctl = 0x50;
  joined.command[2] = Command(8);  // a frame with a command asks for no join
  Start({joined}, {-1, 0, -1, -1}, {40, 13, 41, 42});
  for (int frame = 0; frame < 6; ++frame) {
    ASSERT_EQ(mpt_PlayerCall(s), 0);
    // The line shows AUDCTL, then divider and AUDC of channels 0 to 3. In joined frames channels 0
    // and 1 hold the low and high byte of note 13's 16-bit divider, 0x0708, and channel 1 gives
    // the volume. In frame 2 both are back at their own dividers, d7 and f2.
    if (frame == 2) {
      EXPECT_EQ(RegisterLine(s), "00 d7 00 f2 af d6 00 d5 00") << "frame " << frame;
    } else {
      EXPECT_EQ(RegisterLine(s), "50 08 00 07 af d6 00 d5 00") << "frame " << frame;
    }
  }
}

TEST_F(MptChannelPairs, JoinNoteIsTheNoteTheEffectLeft) {
  MptInstrument joined;
  joined.Steady(0xAF).audctl = 0x10;
  joined.effect = 0x30;  // the note rises by 1, 2, ...
  Start({joined}, {-1, 0, -1, -1}, {40, 13, 41, 42});
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  // The effect raises note 13 to 14 before the join reads it, and to 15 in the next frame. The
  // request 0x10 alone is enough to join.
  EXPECT_EQ(s.MPTJoinNote, 14);
  EXPECT_EQ(s.MPTAUDF[0], MPTLo16Table[14]);
  EXPECT_EQ(s.MPTAUDF[1], MPTHi16Table[14]);
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  EXPECT_EQ(s.MPTJoinNote, 15);
}

TEST_F(MptChannelPairs, JoinNoteZeroLeavesTheChannelsOwnDividers) {
  MptInstrument joined;
  joined.Steady(0xAF).audctl = 0x50;
  Start({joined}, {-1, 0, -1, -1}, {40, 0, 41, 42});
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  // A join note of 0 means no join, so the 16-bit tables are not applied, yet the AUDCTL request
  // still goes out.
  EXPECT_EQ(s.MPTAUDF[0], Freq(0, 40));
  EXPECT_EQ(s.MPTAUDF[1], Freq(0, 0));
  EXPECT_EQ(s.MPTAUDCTL, 0x50);
}

TEST_F(MptChannelPairs, FilterWritesTheFilteringChannelsDivider) {
  MptInstrument filtered;
  filtered.Steady(0xAF).audctl = 0x06;  // both filter bits
  filtered.params[0] = 5;
  struct Case {
    std::array<int, 4> instruments;
    std::array<uint8_t, 4> audf;
  };
  // The filter plays the channel's note plus parameter 0, with the divider raised by 1: 10 + 5 =
  // note 15 for channel 0, 20 + 5 = note 25 for channel 1. It works because channels are played
  // from 3 down to 0: the filtering channel has set its own divider already and is then
  // overwritten.
  const Case cases[] = {
      // channel 0 filters through channel 2, replacing its own divider
      {{0, -1, -1, -1}, {Freq(0, 10), Freq(0, 20), uint8_t(Freq(0, 15) + 1), Freq(0, 40)}},
      // channel 1 filters through channel 3
      {{-1, 0, -1, -1}, {Freq(0, 10), Freq(0, 20), Freq(0, 30), uint8_t(Freq(0, 25) + 1)}},
      // channels 2 and 3 have no filtering channel
      {{-1, -1, 0, 0}, {Freq(0, 10), Freq(0, 20), Freq(0, 30), Freq(0, 40)}},
  };
  for (const Case& test : cases) {
    Start({filtered}, test.instruments, {10, 20, 30, 40});
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_EQ(mpt_PlayerCall(s), 0);
      for (int c = 0; c < 4; ++c) EXPECT_EQ(s.MPTAUDF[c], test.audf[c]) << "channel " << c;
    }
    mpt_Free(s);
  }
}

TEST_F(MptChannelPairs, FilterUsesTheNoteTheEffectLeft) {
  MptInstrument filtered;
  filtered.Steady(0xAF).audctl = 0x04;
  filtered.params[0] = 5;
  filtered.effect = 0x50;  // the note falls by 1, 2, ...
  Start({filtered}, {0, -1, -1, -1}, {10, 20, 30, 40});
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  // The effect comes first: 10 - 1 + 5 = 14, then 10 - 2 + 5 = 13 in the next frame, when channel
  // 0 itself plays note 8.
  EXPECT_EQ(s.MPTAUDF[2], Freq(0, 14) + 1);
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  EXPECT_EQ(s.MPTAUDF[2], Freq(0, 13) + 1);
  EXPECT_EQ(s.MPTAUDF[0], Freq(0, 8));
}

}  // namespace
