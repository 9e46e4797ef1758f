// Damaged songs: each is refused or plays with every read inside its data, to a bounded end.
// The small fixtures below show one rule of the bounded reads each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "golden.h"
#include "mpt_song_writer.h"
#include "mpt_state.h"
#include "owned_mpt_state.h"
#include "played_calls.h"

namespace {

class MptHostile : public testing::Test {
 protected:
  OwnedMptState owned;
  MptState& s = *owned;
};

// The song's image stretched over the whole 65,536-byte address range, the space behind its
// parts filled with filler, so that parts can be placed right at the end.
std::vector<uint8_t> FullImage(MptSong song, uint8_t filler) {
  song.begin = 0x0000;
  song.end_address = 0xFFFF;
  std::vector<uint8_t> file = BuildMptFile(song);
  file.resize(6 + 65536, filler);
  return file;
}

TEST_F(MptHostile, RunsCoverOnlyTheImage) {
  ASSERT_EQ(LoadMpt(s, MptSong{}), 0);
  struct Case {
    int32_t offset;
    uint32_t instrument, pattern, track;
  };
  for (const Case test :
       {Case{-1, 0, 0, 0}, Case{-65535, 0, 0, 0}, Case{0, 65536, 65535, 65536},
        Case{1, 65535, 65535, 65535}, Case{65535, 1, 1, 1}, Case{65536, 0, 0, 0}}) {
    EXPECT_EQ(MPTInstrumentAt(s, test.offset).size, test.instrument) << test.offset;
    EXPECT_EQ(MPTPatternAt(s, test.offset).size, test.pattern) << test.offset;
    EXPECT_EQ(MPTTrackAt(s, test.offset).size, test.track) << test.offset;
  }
  EXPECT_EQ(ReadBounded(MPTInstrumentAt(s, -1), 0), 0x00);
  EXPECT_EQ(ReadBounded(MPTPatternAt(s, -1), 0), 0xFF);
  EXPECT_EQ(ReadBounded(MPTTrackAt(s, -1), 0), 0xFF);
  // A pattern's read position stays at its end.
  const BoundedBytes pattern = MPTPatternAt(s, 65534);
  uint16_t pos = 0;
  for (int i = 0; i < 5; ++i) MPTNextPatternByte(pattern, pos);
  EXPECT_EQ(pos, 2);
}

TEST_F(MptHostile, InstrumentRunningPastTheImageEndReadsZeros) {
  MptSong song = OneChannelSong({Instr(0), Note(5)});
  song.instrument_address[0] = 0xFFF8;  // 8 bytes inside: envelope steps 0 to 3
  ASSERT_EQ(LoadMptBytes(s, FullImage(song, 0xAF)), 0);
  EXPECT_EQ(s.MPTInstrument[0].size, 8u);
  mpt_Reset(s);
  for (int frame = 0; frame < 24; ++frame) {
    ASSERT_EQ(mpt_PlayerCall(s), 0);
    EXPECT_EQ(s.MPTAUDC[0], frame < 4 ? 0xAF : 0x00) << "frame " << frame;
  }
}

TEST_F(MptHostile, InstrumentBeforeTheImageIsSilent) {
  MptSong song = OneChannelSong({Instr(0), Note(5)});
  song.instrument_address[0] = 0x1000;  // below the load address 0x4000
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(s.MPTInstrument[0].size, 0u);
  mpt_Reset(s);
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  EXPECT_EQ(s.MPTAUDC[0], 0);
  EXPECT_EQ(s.MPTAUDF[0], Freq(0, 5));
}

TEST_F(MptHostile, PatternEndsItsRowAtTheImageEnd) {
  MptSong song = OneChannelSong({});
  song.tempo = 1;
  song.pattern_address[1] = 0xFFF0;  // 16 instrument choices up to the end
  ASSERT_EQ(LoadMptBytes(s, FullImage(song, Instr(1))), 0);
  mpt_Reset(s);
  for (int row = 0; row < 3; ++row) {
    ASSERT_EQ(mpt_PlayerCall(s), 0);
    EXPECT_EQ(s.MPTPlayWalk.PatternProcPos[0], 16) << "row " << row;
    EXPECT_EQ(s.MPTChannelMainInstr[0], 1);
  }
}

TEST_F(MptHostile, PatternThatNeverEndsARowOverTheWholeImage) {
  MptSong song = OneChannelSong({});
  for (auto& track : song.tracks) track = {Play(1), EndMarker()};
  const int start = LayOut(song).size;
  song.pattern_address[1] = static_cast<uint16_t>(start);
  ASSERT_EQ(LoadMptBytes(s, FullImage(song, Instr(1))), 0);
  EXPECT_EQ(mpt_GetRealSongLengthInMs(s), 64 * 6 * 20);
  mpt_Reset(s);
  ASSERT_EQ(mpt_PlayerCall(s), 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.MPTPlayWalk.PatternProcPos[c], 65536 - start);
  int frames = 1;
  while (mpt_PlayerCall(s) == 0) ++frames;
  EXPECT_EQ(frames, 64 * 6);
}

TEST_F(MptHostile, TrackLeavingTheImageEndsTheSong) {
  MptSong song = OneChannelSong({kEmptyStep});
  song.track_address[0] = 0xFFFE;  // position 0 inside, position 1 behind the end
  for (int c = 1; c < 4; ++c) song.tracks[c] = {Play(1), Play(1), Play(1), EndMarker()};
  std::vector<uint8_t> file = FullImage(song, 0x00);
  file[6 + 0xFFFE] = 1;     // pattern 1
  file[6 + 0xFFFF] = 0x00;  // transpose
  ASSERT_EQ(LoadMptBytes(s, file), 0);
  EXPECT_EQ(mpt_GetRealSongLengthInMs(s), 64 * 6 * 20);
  EXPECT_EQ(ReadBounded(s.MPTTrack[0], 2), 0xFF);
  mpt_Reset(s);
  int frames = 0;
  int result = 0;
  while ((result = mpt_PlayerCall(s)) == 0) ++frames;
  EXPECT_EQ(frames, 64 * 6);
  EXPECT_EQ(result, -1);
}

TEST_F(MptHostile, TrackBeforeTheImageEndsAtOnce) {
  MptSong song = OneChannelSong({Note(1)});
  song.track_address[2] = 0x0100;
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(mpt_GetRealSongLengthInMs(s), 0);
  mpt_Reset(s);
  EXPECT_EQ(mpt_PlayerCall(s), -1);
}

TEST_F(MptHostile, EmptyPatternReadBeyondItsTwoBytesGivesEmptySteps) {
  MptSong song;
  song.pattern_length = 255;
  song.tempo = 1;
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(mpt_GetRealSongLengthInMs(s), 255 * 20);
  mpt_Reset(s);
  for (int row = 0; row < 255; ++row) {
    ASSERT_EQ(mpt_PlayerCall(s), 0) << "row " << row;
    if (row == 0 || row == 64 || row == 128) {
      EXPECT_EQ(s.MPTPlayWalk.EmptyPosCounter[0], 63) << row;
    }
    if (row >= 64 && row < 254) {  // the last row moves on to the next position
      EXPECT_EQ(s.MPTPlayWalk.PatternProcPos[0], 2) << row;
    }
  }
  EXPECT_EQ(mpt_PlayerCall(s), -1);
}

// The shared damaged files.
struct HostileFile {
  const char* name;
  bool loads;
  bool ends;  // reaches an end marker
};
const HostileFile kHostileFiles[] = {
    {"bad_signature.mpt", false, false},
    {"cut_load_header.mpt", false, false},
    {"cut_song_header.mpt", false, false},
    {"empty_file.mpt", false, false},
    {"mpt_addr_outside.mpt", true, true},
    {"mpt_all_ff.mpt", true, false},  // the pairs move every track into the zeros behind
    {"mpt_endless_pattern.mpt", true, true},
    {"mpt_len255_absent.mpt", true, true},
    {"mpt_no_end_marker.mpt", true, false},
    {"mpt_short_image.mpt", true, true},
    {"random_after_signature.mpt", true, true},
};

void PrintTo(const HostileFile& file, std::ostream* out) {
  *out << file.name;
}

class MptHostileFiles : public testing::TestWithParam<HostileFile> {
 protected:
  OwnedMptState owned;
  MptState& s = *owned;
};

// Player calls from where the song stands. In every call each channel's volume stays within the
// volume its note started with, whatever the song's bytes.
std::vector<PlayedCall> PlayCalls(MptState& s, int count) {
  std::vector<PlayedCall> calls;
  for (int k = 0; k < count; ++k) {
    const int result = mpt_PlayerCall(s);
    calls.push_back({result, RegisterLine(s)});
    for (int c = 0; c < 4; ++c) {
      EXPECT_LE(s.MPTAUDC[c] & 0x0F, s.MPTChannelMainVolume[c])
          << "call " << k << ", channel " << c;
    }
  }
  return calls;
}

// Calls played beyond the length: as many as the seeks below reach past it, and more.
constexpr int kCallsPastTheLength = 150;

TEST_P(MptHostileFiles, RefusedOrPlayedToABoundedEnd) {
  const HostileFile& file = GetParam();
  const std::string path = HostileDir() + "/" + file.name;
  if (!file.loads) {
    EXPECT_EQ(mpt_LoadFile(s, path.c_str()), -1);
    EXPECT_EQ(s.MPTData, nullptr);
    return;
  }
  ASSERT_EQ(mpt_LoadFile(s, path.c_str()), 0);
  EXPECT_EQ(mpt_GetSongName(s), path);
  const int32_t length = mpt_GetRealSongLengthInMs(s);
  ASSERT_GE(length, 0);
  ASSERT_EQ(length % 20, 0);
  const int frames = length / 20;

  // Continuous play from the start, with the song's generator at its start, as in a fresh
  // process: every frame of the length plays, then the song ends there and stays ended with
  // the registers of its last frame, or, without end marker, plays on.
  owned.RestartRandom();
  mpt_Reset(s);
  const std::string reset_registers = RegisterLine(s);
  const std::vector<PlayedCall> played = PlayCalls(s, frames + kCallsPastTheLength);
  for (int f = 0; f < frames; ++f) ASSERT_EQ(played[f].result, 0) << "frame " << f;
  const std::string& last_registers = frames == 0 ? reset_registers : played[frames - 1].registers;
  for (int f = frames; f < frames + kCallsPastTheLength; ++f) {
    if (file.ends) {
      ASSERT_LT(played[f].result, 0) << "call " << f;
      ASSERT_EQ(played[f].result, played[frames].result) << "call " << f;
      ASSERT_EQ(played[f].registers, last_registers) << "call " << f;
    } else {
      ASSERT_EQ(played[f].result, 0) << "call " << f;
    }
  }

  // A seek plays the frames before its target: the calls after it are those of continuous play,
  // and past the end of a song that ends, its end.
  for (const int32_t ms : {3000, length / 2, length + 1000}) {
    SCOPED_TRACE(testing::Message() << "seek to " << ms << " ms");
    owned.RestartRandom();
    mpt_MakeJumpToMs(s, ms);
    const size_t skipped = ms > 0 ? static_cast<size_t>(ms - 1) / 20 : 0;
    const std::vector<PlayedCall> after = PlayCalls(s, 100);
    for (size_t k = 0; k < after.size(); ++k) {
      const size_t at = std::min(skipped + k, played.size() - 1);
      ASSERT_TRUE(file.ends || at == skipped + k);
      ASSERT_EQ(after[k], played[at]) << "call " << k << " after the seek";
    }
  }
}

// Through the render loop and the emulator, as playback does: one second of sound, or the whole
// song where it is shorter, from the start and after a seek to 2 s.
TEST_P(MptHostileFiles, RendersThroughThePlayback) {
  const HostileFile& file = GetParam();
  const std::string path = HostileDir() + "/" + file.name;
  const std::vector<int16_t> samples = RenderSong(path, 44100);
  if (!file.loads) {
    EXPECT_TRUE(samples.empty());
    return;
  }
  ASSERT_EQ(mpt_LoadFile(s, path.c_str()), 0);
  const int64_t frames = file.ends ? mpt_GetRealSongLengthInMs(s) / 20 : 1 << 20;
  mpt_Free(s);
  EXPECT_NEAR(static_cast<double>(samples.size()),
              static_cast<double>(RenderedFrames(frames, 50, 44100)), 1.0);
  const std::vector<int16_t> sought = RenderSong(path, 44100, 2500);  // to 2000 ms: 99 frames
  EXPECT_NEAR(static_cast<double>(sought.size()),
              static_cast<double>(RenderedFrames(std::max<int64_t>(frames - 99, 0), 50, 44100)),
              1.0);
}

INSTANTIATE_TEST_SUITE_P(Shared, MptHostileFiles, testing::ValuesIn(kHostileFiles),
                         [](const testing::TestParamInfo<HostileFile>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(MptHostile, ShortImageKeepsItsDeclaredSize) {
  const std::string path = HostileDir() + "/mpt_short_image.mpt";
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 6u);
  ASSERT_EQ(mpt_LoadFile(s, path.c_str()), 0);
  EXPECT_EQ(s.MPTSize, (bytes[4] | bytes[5] << 8) - (bytes[2] | bytes[3] << 8) + 1);
}

}  // namespace
