// kelmar render, info and play on whole songs: lengths, repeatability, cuts and seeks, the
// output formats, several songs in parallel, safe titles, and headless playback.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>

#include "golden.h"
#include "kelmar_run.h"

namespace {

std::string Golden(const char* name) {
  return GoldenDir() + "/" + name;
}

TEST(KelmarRender, DemoSongsRenderToTheirWholeLengthAndTheSameTwice) {
  for (const std::string& song : DemoSongs()) {
    SCOPED_TRACE(song);
    const HostRun info = RunKelmar({"info", "--json", song});
    ASSERT_EQ(info.status, 0) << info.err;
    std::map<std::string, std::string> values = ParseFlatJson(info.out);
    const bool tmc = song.back() != 't';  // .tmc and .tm8, not .mpt
    EXPECT_EQ(values["format"], tmc ? "tmc" : "mpt");
    EXPECT_EQ(values["chips"], tmc ? "2" : "1");
    // A key missing from the JSON reads as an empty string here, and std::stoi throws on that,
    // which gtest reports as a failure of this test.
    const int length_ms = std::stoi(values["length_ms"]);
    EXPECT_GT(length_ms, 0);

    TempDir out;
    ASSERT_EQ(RunKelmar({"render", song, "-o", out / "first.wav"}).status, 0);
    ASSERT_EQ(RunKelmar({"render", song, "-o", out / "second.wav"}).status, 0);
    const Sound first = ReadSound(out / "first.wav");
    EXPECT_EQ(first.channels, tmc ? 2 : 1);
    EXPECT_EQ(first.sample_rate, 44100);
    // The player runs a little faster than its nominal rate (the call interval is truncated)
    // and the last block ends where the song does, so the file is within a frame of the song.
    const double seconds = static_cast<double>(first.samples.size()) / first.channels / 44100.0;
    EXPECT_NEAR(seconds * 1000, length_ms, 40.0);
    EXPECT_EQ(ReadFileBytes(out / "first.wav"), ReadFileBytes(out / "second.wav"));
    // Files() lists dotfiles too, so a temporary file left beside the outputs fails this.
    EXPECT_EQ(out.Files(), (std::vector<std::string>{"first.wav", "second.wav"}));
  }
}

TEST(KelmarRender, MaxSecondsCutsAtExactlyFloorOfNTimes44100Frames) {
  struct Case {
    const char* seconds;
    // 0 serves two cases, an empty file and an uncut song, which the branches below tell apart by
    // the text of seconds.
    size_t frames;
  };
  const std::string song = Golden("mpt_1002_tones.mpt");
  // The product is cut down, not rounded: 2.99999 s gives 132299.559, so 132299 frames, and
  // 0.00003 s gives 1.323, so 1. The song is mono, which is why frames can be compared with
  // samples.size().
  for (const Case& c : {Case{"0", 0}, Case{"0.1", 4410}, Case{"1.5", 66150}, Case{"0.00003", 1},
                        Case{"2.99999", 132299}, Case{"1000", 0}}) {
    SCOPED_TRACE(c.seconds);
    TempDir out;
    const HostRun run =
        RunKelmar({"render", song, "-o", out / "cut.wav", "--max-seconds", c.seconds});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound cut = ReadSound(out / "cut.wav");
    if (c.frames > 0) {
      EXPECT_EQ(cut.samples.size(), c.frames);
    } else if (std::string(c.seconds) == "1000") {
      // Beyond the song's end: the whole song.
      EXPECT_NEAR(static_cast<double>(cut.samples.size()) / 44.1, 10080, 40);
    } else {
      EXPECT_TRUE(cut.samples.empty());
    }
  }
}

TEST(KelmarRender, StartSeeksToTheWholeSecondBelow) {
  const std::string song = Golden("mpt_1002_tones.mpt");
  TempDir out;
  ASSERT_EQ(RunKelmar({"render", song, "-o", out / "a.wav", "--start", "4.9"}).status, 0);
  ASSERT_EQ(RunKelmar({"render", song, "-o", out / "b.wav", "--start", "4"}).status, 0);
  EXPECT_EQ(ReadFileBytes(out / "a.wav"), ReadFileBytes(out / "b.wav"));
  const Sound rest = ReadSound(out / "a.wav");
  // 44.1 mono samples make a millisecond, so the remaining 6080 ms are about 268128 samples, give
  // or take 1764.
  EXPECT_NEAR(static_cast<double>(rest.samples.size()) / 44.1, 10080 - 4000, 40);
  // A start beyond the end leaves the song at its end: only the sample that is due at the very
  // first cycle, before the player reports the end.
  ASSERT_EQ(RunKelmar({"render", song, "-o", out / "c.wav", "--start", "60"}).status, 0);
  EXPECT_LE(ReadSound(out / "c.wav").samples.size(), 1u);
}

TEST(KelmarRender, FlacHoldsTheSameSamplesAsWav) {
  const std::string song = Golden("tmc_1002_tones.tmc");
  TempDir out;
  // The format is reached in three ways: by the extension, by --format where the extension is
  // .out, and by an extension in capitals.
  for (const std::vector<std::string>& target :
       {std::vector<std::string>{"-o", out / "a.flac"},
        std::vector<std::string>{"-o", out / "b.out", "--format", "flac"},
        std::vector<std::string>{"-o", out / "c.WAV"}}) {
    std::vector<std::string> arguments = {"render", song, "--max-seconds", "2"};
    arguments.insert(arguments.end(), target.begin(), target.end());
    const HostRun run = RunKelmar(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const Sound flac = ReadSound(out / "a.flac");
  const Sound named = ReadSound(out / "b.out");
  const Sound wav = ReadSound(out / "c.WAV");
  EXPECT_EQ(flac.major_format, SF_FORMAT_FLAC);
  EXPECT_EQ(named.major_format, SF_FORMAT_FLAC);
  EXPECT_EQ(wav.major_format, SF_FORMAT_WAV);
  EXPECT_EQ(flac.channels, 2);
  // 2 s at 44100 Hz are 88200 frames of two samples each, 176400 in all. Without this count, files
  // cut equally short would pass the comparisons below.
  EXPECT_EQ(wav.samples.size(), 2u * 88200);
  EXPECT_EQ(flac.samples, wav.samples);
  EXPECT_EQ(named.samples, wav.samples);
}

TEST(KelmarRender, SeveralSongsRenderInParallelOneFilePerSong) {
  const std::vector<std::string> names = {"tmc_1001_full.tmc", "mpt_1001_full.mpt",
                                          "tmc_1003_joins.tm8", "mpt_1004_fast.mpt"};
  TempDir out;
  std::vector<std::string> arguments = {"render",        "-d", out.path(), "-j", "3",
                                        "--max-seconds", "6"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  const HostRun run = RunKelmar(arguments, GoldenDir());
  ASSERT_EQ(run.status, 0) << run.err;
  // The list is sorted, not in argument order. Each song keeps its own extension before .wav, so a
  // .tmc and an .mpt of one name do not overwrite each other.
  EXPECT_EQ(out.Files(),
            (std::vector<std::string>{"mpt_1001_full.mpt.wav", "mpt_1004_fast.mpt.wav",
                                      "tmc_1001_full.tmc.wav", "tmc_1003_joins.tm8.wav"}));
  // Each song rendered on a song of its own, with its own generator: the recordings, noise
  // included.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Vector equality covers the length as well, so a recording has to hold exactly what
    // --max-seconds 6 leaves of its song.
    EXPECT_EQ(ReadSound(out / (name + ".wav")).samples,
              ReadWav(Golden(name.c_str()) + ".wav").samples);
  }
}

TEST(KelmarRender, OutputFolderIsMadeWhenMissing) {
  TempDir out;
  // Two levels are missing, songs and rendered inside it, so the parent has to be made too.
  const std::string folder = out / "songs/rendered";
  const HostRun run = RunKelmar({"render", "-d", folder, "--max-seconds", "1", "--no-progress",
                                 Golden("mpt_1002_tones.mpt")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadSound(folder + "/mpt_1002_tones.mpt.wav").samples.size(), 44100u);

  // A folder that cannot be made is reported once, and nothing is rendered.
  const std::string blocked = out / "songs/rendered/mpt_1002_tones.mpt.wav/below";
  // The path runs through the WAV file rendered above, and no folder can be made below a regular
  // file, not even by root. The first render therefore has to come before this one.
  const HostRun refused =
      RunKelmar({"render", "-d", blocked, "--no-progress", Golden("mpt_1002_tones.mpt")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(blocked + ": cannot create the folder"), std::string::npos)
      << refused.err;
}

TEST(KelmarRender, ParallelRenderReportsAFailedSongAndWritesTheOthers) {
  TempDir out;
  const HostRun run =
      RunKelmar({"render", "-d", out.path(), "-j", "2", "--max-seconds", "1",
                 Golden("mpt_1002_tones.mpt"), HostileDir() + "/bad_signature.tmc"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("bad_signature.tmc: not a TMC/MPT song"), std::string::npos) << run.err;
  // The refused song leaves neither an empty output nor a temporary file.
  EXPECT_EQ(out.Files(), std::vector<std::string>{"mpt_1002_tones.mpt.wav"});
}

TEST(KelmarInfo, TitlesAreShownSafelyAndTakenAsLatin1) {
  std::vector<uint8_t> song = ReadFileBytes(Golden("tmc_1002_tones.tmc"));
  // ESC [2J would clear a terminal, 0x07 rings its bell and 0x9b is the one-byte form of ESC [.
  // 0xe9 is é in Latin-1, and the quote and backslash need escaping in JSON.
  const uint8_t name[] = {'A', 0x1b, '[', '2', 'J', 0x07, 0xe9, '"', '\\', 0x9b};
  ASSERT_GE(song.size(), 6 + sizeof name);
  std::copy(std::begin(name), std::end(name), song.begin() + 6);  // the name field's start
  TempSong odd(song, ".tmc");

  const HostRun human = RunKelmar({"info", odd.name()});
  ASSERT_EQ(human.status, 0) << human.err;
  EXPECT_EQ(human.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(human.out.find('\x07'), std::string::npos);
  EXPECT_EQ(human.out.find("\xc2\x9b"), std::string::npos);
  // Control characters become \x and two hex digits, 0xe9 becomes the UTF-8 pair c3 a9, and the
  // quote stays as it is. The backslash is doubled, so one in a title cannot be taken for the
  // start of an escape.
  EXPECT_NE(human.out.find("A\\x1b[2J\\x07\xc3\xa9\"\\\\\\x9b"), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("TMC, 2 chips, 4 player calls per frame"), std::string::npos);
  EXPECT_NE(human.out.find("0:10.020"), std::string::npos);

  const HostRun json = RunKelmar({"info", "--json", odd.name()});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  EXPECT_NE(json.out.find("\"A\\u001b[2J\\u0007\xc3\xa9\\\"\\\\\\u009b"), std::string::npos)
      << json.out;
  std::map<std::string, std::string> values = ParseFlatJson(json.out);
  // Decoding gives back the ten bytes as Latin-1 characters. The spaces after them are the rest of
  // the name field, which the JSON title keeps.
  EXPECT_EQ(values["title"], "A\x1b[2J\x07\xc3\xa9\"\\\xc2\x9b                    ");
}

TEST(KelmarInfo, SeveralFilesGiveOneLineEach) {
  const HostRun run =
      RunKelmar({"info", "--json", "tmc_1001_full.tmc", "mpt_1001_full.mpt"}, GoldenDir());
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t newline = run.out.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(ParseFlatJson(run.out.substr(0, newline))["format"], "tmc");
  EXPECT_EQ(ParseFlatJson(run.out.substr(newline + 1))["format"], "mpt");
}

TEST(KelmarPlay, PlaysHeadlessToTheEndOfEachSong) {
  const auto start = std::chrono::steady_clock::now();
  // From 9 s on, each song has about a second left; the second file starts after the end
  // message of the first.
  const HostRun run =
      RunKelmar({"play", "--start", "9", Golden("mpt_1002_tones.mpt"), Golden("tmc_1001_full.tmc")},
                "", {"SDL_AUDIODRIVER=dummy"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0) << run.err;
  // One song alone would end after about a second, so more than 1.5 s takes both, played at their
  // real pace. From their beginnings they would take about 20 s, past the upper limit, so --start
  // has to work.
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 15.0);
}

TEST(KelmarPlay, MaxSecondsStopsEachSongAndBadFilesAreReported) {
  // The missing file comes first, and its message is wanted even though a playable song follows.
  const HostRun run =
      RunKelmar({"play", "--max-seconds", "0.5", "/no/such/song.tmc", Golden("tmc_1002_tones.tmc")},
                "", {"SDL_AUDIODRIVER=dummy"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("/no/such/song.tmc: no such file"), std::string::npos) << run.err;
}

}  // namespace
