// Every golden song through kelmar and the plug-in: info, register trace, and the rendered
// sound from the start and after a seek, exactly as recorded. MPT titles are the path as
// passed, so kelmar runs inside the golden folder with bare names; each run is a fresh
// process, so the noise starts from the same random sequence as the recordings.
#include <gtest/gtest.h>

#include "golden.h"
#include "kelmar_run.h"

namespace {

class GoldenHost : public testing::TestWithParam<std::string> {
 protected:
  std::string Song() const { return GetParam(); }
  std::string Expected(const std::string& suffix) const {
    return GoldenDir() + "/" + Song() + suffix;
  }

  void ExpectRenderMatches(const std::vector<std::string>& seek_and_limit,
                           const std::string& golden_suffix) {
    TempDir out;
    std::vector<std::string> arguments = {"render", Song(), "-o", out / "song.wav"};
    arguments.insert(arguments.end(), seek_and_limit.begin(), seek_and_limit.end());
    const HostRun run = RunKelmar(arguments, GoldenDir());
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound rendered = ReadSound(out / "song.wav");
    const Wav golden = ReadWav(Expected(golden_suffix));
    EXPECT_EQ(rendered.sample_rate, golden.sample_rate);
    EXPECT_EQ(rendered.channels, golden.channels);
    ASSERT_EQ(rendered.samples.size(), golden.samples.size());
    size_t first_difference = 0;
    while (first_difference < golden.samples.size() &&
           rendered.samples[first_difference] == golden.samples[first_difference]) {
      ++first_difference;
    }
    EXPECT_EQ(first_difference, golden.samples.size()) << "first differing sample";
  }
};

TEST_P(GoldenHost, InfoJsonGivesTheRecordedValues) {
  const HostRun run = RunKelmar({"info", "--json", Song()}, GoldenDir());
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> values = ParseFlatJson(run.out);
  EXPECT_EQ(values["path"], Song());
  values.erase("path");
  // The voices, which the recording does not hold, follow from the chips: four on each.
  const bool tmc = values["chips"] == "2";
  EXPECT_EQ(values["voices"], tmc ? "8" : "4");
  EXPECT_EQ(values["voice_names"], tmc ? R"(["L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4"])"
                                       : R"(["1", "2", "3", "4"])");
  values.erase("voices");
  values.erase("voice_names");
  EXPECT_EQ(values, ParseFlatJson(ReadFileText(Expected(".info.json"))));
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

TEST_P(GoldenHost, RegsGivesTheRecordedTrace) {
  const HostRun run = RunKelmar({"regs", Song()}, GoldenDir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ReadFileText(Expected(".regs.txt")));
}

TEST_P(GoldenHost, RenderOfTheFirstSixSecondsGivesTheRecording) {
  ExpectRenderMatches({"--max-seconds", "6"}, ".wav");
}

TEST_P(GoldenHost, RenderOfThreeSecondsAfterASeekGivesTheRecording) {
  ExpectRenderMatches({"--start", "2.5", "--max-seconds", "3"}, ".seek2500.wav");
}

INSTANTIATE_TEST_SUITE_P(Songs, GoldenHost, testing::ValuesIn(GoldenSongNames()),
                         [](const testing::TestParamInfo<std::string>& song) {
                           std::string name = song.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
