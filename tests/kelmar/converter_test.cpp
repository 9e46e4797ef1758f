// kelmar render as a converter of whole collections: songs that never end, the fade, every
// output format with its tags, the closing count of a render into a folder, JSON that no
// line-oriented reader splits, and what a subcommand loads.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "golden.h"
#include "kelmar_run.h"
#include "mpt_song_writer.h"

namespace {

std::string Golden(const char* name) {
  return GoldenDir() + "/" + name;
}

// An MPT song whose four tracks fill all 256 positions without an end marker: it plays on
// without end, and its length is one pass through the positions, 256 x 2 rows x 20 ms.
constexpr int kEndlessLengthMs = 10240;
constexpr int64_t kEndlessLengthFrames = int64_t{kEndlessLengthMs} * 441 / 10;

std::vector<uint8_t> EndlessSong() {
  MptSong song = OneChannelSong({Instr(0), Note(12), kEmptyStep},
                                MptInstrument().Steady(0xaf));  // a steady pure tone
  song.pattern_length = 2;
  song.tempo = 1;
  for (int channel = 0; channel < 4; ++channel) {
    song.tracks[channel].assign(256, Play(channel == 0 ? 1 : kAbsentPattern));
  }
  return BuildMptFile(song);
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(KelmarConverter, AnEndlessSongIsCutAtItsLengthWithOneLineSayingSo) {
  TempSong endless(EndlessSong(), ".mpt");
  const HostRun info = RunKelmar({"info", "--json", endless.name()});
  ASSERT_EQ(info.status, 0) << info.err;
  ASSERT_EQ(ParseFlatJson(info.out)["length_ms"], std::to_string(kEndlessLengthMs));

  TempDir out;
  const HostRun run = RunKelmar({"render", endless.name(), "-o", out / "cut.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadSound(out / "cut.wav").samples.size(), static_cast<size_t>(kEndlessLengthFrames));
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find(endless.name() + ": does not end; cut at its length, 0:10.240"),
            std::string::npos)
      << run.err;

  // More than its length when asked, and then nothing to say; also from a later start.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--max-seconds", "12.5"},
        std::vector<std::string>{"--max-seconds", "12.5", "--start", "3"}}) {
    std::vector<std::string> arguments = {"render", endless.name(), "-o", out / "more.wav"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const HostRun more = RunKelmar(arguments);
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(ReadSound(out / "more.wav").samples.size(), 551250u);
    EXPECT_EQ(more.err, "");
  }
  // From 3 s on, the cut is still at the song's length.
  const HostRun later =
      RunKelmar({"render", endless.name(), "-o", out / "later.wav", "--start", "3"});
  ASSERT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(ReadSound(out / "later.wav").samples.size(),
            static_cast<size_t>(kEndlessLengthFrames - 3 * 44100));
  EXPECT_NE(later.err.find("cut at its length, 0:10.240"), std::string::npos) << later.err;
}

TEST(KelmarConverter, SongsThatEndAreNotCutAndSayNothing) {
  for (const char* name : {"mpt_1002_tones.mpt", "tmc_1001_full.tmc"}) {
    SCOPED_TRACE(name);
    TempDir out;
    const HostRun info = RunKelmar({"info", "--json", Golden(name)});
    const int64_t length_frames = std::stoll(ParseFlatJson(info.out)["length_ms"]) * 441 / 10;
    const HostRun run = RunKelmar({"render", Golden(name), "-o", out / "song.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Sound song = ReadSound(out / "song.wav");
    const std::vector<int16_t> recorded = ReadWav(Golden(name) + ".wav").samples;  // 6 s
    ASSERT_GT(song.samples.size(), recorded.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), song.samples.begin()));
    // The player runs a little faster than its nominal rate, so a song ends just before the
    // length the dry run gives.
    const auto frames = static_cast<int64_t>(song.samples.size()) / song.channels;
    EXPECT_LE(frames, length_frames);
    EXPECT_GT(frames, length_frames - 441);
  }
}

}  // namespace
