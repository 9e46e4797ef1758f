// The render's own pieces, case by case: the temporary names and how a later render knows
// them, the check that every numeric option goes through, and the header of a WAV streamed
// into a pipe, read back by libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <limits>

#include "golden.h"
#include "kelmar_run.h"
#include "number_options.h"
#include "partial_file_name.h"
#include "wav_stream_header.h"

namespace {

TEST(HostPartialNames, EveryFinalNameGetsOneThatFitsAndKnowsItsOwn) {
  // The owner and the final name go into the key together, so a later render can tell its own
  // leftovers from those of another output.
  const uint64_t key = PartialNameKey("host", "song.wav");
  // An empty final name gives just a dot and the tail with key and pid. Dropping that dot and
  // putting ".song.wav." in front must rebuild the full name, which pins the layout.
  EXPECT_EQ(PartialFileName("song.wav", key, 4321, 255),
            ".song.wav." + std::string(PartialFileName("", key, 4321, 255)).substr(1));
  // 127 characters of two bytes each make 254 bytes, and the "x" added below brings the name to
  // 255, so shortening it has to cut among two-byte characters.
  std::string accented;
  for (int i = 0; i < 127; ++i) accented += "\xc3\xa9";
  struct Case {
    std::string name;
    pid_t pid;
    size_t name_max;
  };
  // Two names already fill the 255-byte limit, so the tail fits only if the name is cut. The pids
  // run up to 2147483647, the longest in decimal. A limit of 14 is too short for the length check
  // below, but the name must still be recognised.
  for (const Case& c : {Case{"a.wav", 1, 255}, Case{std::string(251, 'n') + ".wav", 4194304, 255},
                        Case{accented + "x", 2147483647, 255}, Case{"song.flac", 77, 40},
                        Case{"song.flac", 77, 14}}) {
    SCOPED_TRACE(c.name);
    const uint64_t own = PartialNameKey("host", c.name);
    const std::string name = PartialFileName(c.name, own, c.pid, c.name_max);
    EXPECT_EQ(name.front(), '.');
    if (c.name_max >= 40) {
      EXPECT_LE(name.size(), c.name_max);
    }
    // Cut at a character's start: the share of the final name is whole UTF-8.
    const size_t share_end = name.rfind('.', name.size() - 6);
    // The search starts just before the dot of ".part", so it finds the dot that ends the share of
    // the final name.
    ASSERT_NE(share_end, std::string::npos);
    // Position 0 is the leading dot itself: nothing of the final name was kept, so there is no
    // share to compare.
    if (share_end > 0) {
      EXPECT_EQ(c.name.compare(0, share_end - 1, name, 1, share_end - 1), 0);
      // This is the first byte left out. For "song.wav" kept whole, share_end is 9 and index 8
      // reads the string's terminating zero, which passes; a continuation byte such as 0xa9 masks
      // to 0x80 and would show a split character.
      EXPECT_NE(static_cast<unsigned char>(c.name[share_end - 1]) & 0xc0, 0x80u);
    }
    EXPECT_EQ(PartialFileWriter(name, own), c.pid);
    // Another output's key, or another machine's, does not know it.
    EXPECT_EQ(PartialFileWriter(name, PartialNameKey("host", c.name + "x")), std::nullopt);
    EXPECT_EQ(PartialFileWriter(name, PartialNameKey("other", c.name)), std::nullopt);
  }
  // Both pairs join to "abc", so the key has to depend on where the first part ends.
  EXPECT_NE(PartialNameKey("ab", "c"), PartialNameKey("a", "bc"));
  // Names that only look like one are none.
  const std::string real = PartialFileName("x.wav", key, 99, 255);
  // Among these are a name without its leading dot, one with a byte after ".part" and one without
  // ".part" at all.
  for (const std::string& name :
       {std::string("x.wav"), real.substr(1), real + "x", real.substr(0, real.size() - 5),
        real.substr(0, real.size() - 7) + "-0.part", real.substr(0, real.size() - 7) + "-.part",
        real.substr(0, real.size() - 7) + "-9x.part",
        real.substr(0, real.size() - 7) + "-99999999999.part"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PartialFileWriter(name, key), std::nullopt);
  }
}

TEST(HostNumberOptions, OnlyFiniteNumbersInTheRangePass) {
  const RealRange seconds = {0, 2147483, "seconds"};
  // Without an upper bound the message changes to "of 0 or more", yet infinity is still refused.
  const RealRange unbounded = {0, kNoUpperBound, "seconds"};
  struct Case {
    const RealRange* range;
    const char* text;
    const char* problem;  // empty: a number in the range
  };
  for (const Case& c : {
           // The whole text must be the number, so a space on either side fails. "-0" passes
           // because it equals 0, while -1e-300 is truly below it. NaN needs care, as every
           // ordering comparison with it is false. 1e309 is beyond a double, and the escape byte
           // comes back as visible text so that a terminal does not act on it.
           Case{&seconds, "0", ""},
           Case{&seconds, "2147483", ""},
           Case{&seconds, "4.9", ""},
           Case{&seconds, "1e3", ""},
           Case{&seconds, "0x10", ""},
           Case{&seconds, "-0", ""},
           Case{&seconds, "2147483.0001",
                "2147483.0001 is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "-1e-300", "-1e-300 is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "nan", "nan is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "-nan", "-nan is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "infinity", "infinity is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "", " is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, " 1", " 1 is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "1 ", "1  is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "1s", "1s is not a number from 0 to 2147483 (seconds)"},
           Case{&seconds, "\x1b[2J", "\\x1b[2J is not a number from 0 to 2147483 (seconds)"},
           Case{&unbounded, "1e308", ""},
           Case{&unbounded, "1e309", "1e309 is not a number of 0 or more (seconds)"},
           Case{&unbounded, "inf", "inf is not a number of 0 or more (seconds)"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RealOptionProblem(c.text, *c.range), c.problem);
  }
  // An empty unit leaves the brackets out of the message.
  const WholeRange jobs = {1, 4096, ""};
  const WholeRange calls = {0, std::numeric_limits<int64_t>::max(), ""};
  struct WholeCase {
    const WholeRange* range;
    const char* text;
    const char* problem;
  };
  for (const WholeCase& c : {
           // Only plain decimal digits count here: "2.0" and "0x2" fail although the real check
           // takes "0x10". 9223372036854775808 is one more than int64_t holds and must be refused,
           // not wrapped or clamped.
           WholeCase{&jobs, "1", ""},
           WholeCase{&jobs, "4096", ""},
           WholeCase{&jobs, "0", "0 is not a whole number from 1 to 4096"},
           WholeCase{&jobs, "4097", "4097 is not a whole number from 1 to 4096"},
           WholeCase{&jobs, "2.0", "2.0 is not a whole number from 1 to 4096"},
           WholeCase{&jobs, "0x2", "0x2 is not a whole number from 1 to 4096"},
           WholeCase{&calls, "9223372036854775807", ""},
           WholeCase{&calls, "9223372036854775808",
                     "9223372036854775808 is not a whole number from 0 to 9223372036854775807"},
           WholeCase{&calls, "-1", "-1 is not a whole number from 0 to 9223372036854775807"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WholeOptionProblem(c.text, *c.range), c.problem);
  }
}

TEST(HostNumberOptions, TheCommandLineStoresWhatTheCheckPassedAndRefusesTheRest) {
  // The start value lies outside the range, so 2.5 can only have come from the parse.
  double seconds = -1;
  int jobs = 1;
  CLI::App app;
  AddNumberOption(app, "--start", seconds, "", {0, 10, "seconds"});
  AddNumberOption(app, "-j,--jobs", jobs, "", {1, 8, ""});
  // The false tells CLI11 that the string does not begin with a program name.
  app.parse("--start 2.5 -j 3", false);
  EXPECT_EQ(seconds, 2.5);
  EXPECT_EQ(jobs, 3);
  try {
    app.parse("--start nan", false);
    ADD_FAILURE() << "nan passed";
  } catch (const CLI::ValidationError& error) {
    EXPECT_EQ(std::string(error.what()), "--start: nan is not a number from 0 to 10 (seconds)");
  }
  // The refused value must not have overwritten the one stored before.
  EXPECT_EQ(seconds, 2.5);
}

TEST(HostWavStream, TheHeaderReadsBackWithTheSamplesAfterIt) {
  struct Case {
    int channels;
    std::string title;
  };
  for (const Case& c : {Case{1, ""}, Case{2, "TUNE LEAD"}, Case{2, "odd"}}) {
    SCOPED_TRACE(c.title);
    // The header is made without being told how many frames follow, as when writing to a pipe.
    std::vector<uint8_t> file = WavStreamHeader(c.channels, 44100, c.title, "kelmar 1 (test)");
    std::vector<int16_t> samples;
    // Stereo runs to i = 1999, where 64963 wraps to -573 in 16 bits, so both signs and large steps
    // occur.
    for (int i = 0; i < 1000 * c.channels; ++i)
      samples.push_back(static_cast<int16_t>(i * 37 - 9000));
    for (const int16_t sample : samples) {  // little-endian, as the raw frames follow
      // The first sample, -9000, is 0xdcd8 and is stored as d8, then dc.
      file.push_back(static_cast<uint8_t>(sample & 0xff));
      file.push_back(static_cast<uint8_t>((sample >> 8) & 0xff));
    }
    TempDir dir;
    WriteFileBytes(dir / "stream.wav", file);
    const Sound sound = ReadSound(dir / "stream.wav");
    EXPECT_EQ(sound.major_format, SF_FORMAT_WAV);
    EXPECT_EQ(sound.channels, c.channels);
    EXPECT_EQ(sound.sample_rate, 44100);
    // Equal vectors also prove the count: no sample is lost at the end and no header byte is read
    // as sound.
    EXPECT_EQ(sound.samples, samples);
    // Sound carries no text fields, so the file is opened again for them.
    SF_INFO info{};
    SNDFILE* sound_file = sf_open((dir / "stream.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(sound_file, nullptr);
    const char* title = sf_get_string(sound_file, SF_STR_TITLE);
    // libsndfile returns null for a string that is not there, and std::string must not be built
    // from null.
    EXPECT_EQ(std::string(title != nullptr ? title : ""), c.title);
    const char* software = sf_get_string(sound_file, SF_STR_SOFTWARE);
    EXPECT_EQ(std::string(software != nullptr ? software : ""), "kelmar 1 (test)");
    // The strings belong to the open file, so closing comes after their last use.
    sf_close(sound_file);
  }
}

}  // namespace
