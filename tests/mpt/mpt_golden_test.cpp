// The eight golden MPT songs: title, length, the register trace of the whole song and the
// sound from the start and after a seek, each compared exactly with the stored results.
// The register traces play in a state of the test's own, whose generator starts as a fresh
// process's does; the sound plays through the render loop, and ctest runs every test in a process
// of its own, so each starts the random sequence afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "mpt_player.h"
#include "mpt_song_writer.h"
#include "owned_mpt_state.h"

namespace {

const char* const kSongs[] = {"mpt_1001_full", "mpt_1002_tones", "mpt_1003_joins", "mpt_1004_fast",
                              "mpt_1005_full", "mpt_1006_tones", "mpt_1007_joins", "mpt_1008_fast"};

std::string FileName(const std::string& song) {
  return song + ".mpt";
}

// The value of a key in the flat info object: a string without escapes or an integer.
std::string JsonValue(const std::string& json, const std::string& key) {
  const std::string quoted = "\"" + key + "\":";
  size_t at = json.find(quoted);
  if (at == std::string::npos) return {};
  at = json.find_first_not_of(' ', at + quoted.size());
  if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
  return json.substr(at, json.find_first_of(",}", at) - at);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Opens the song by its bare name from inside the golden folder, as its title was recorded.
class MptGolden : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(GoldenDir().c_str()), 0) << GoldenDir(); }
  std::string song() const { return GetParam(); }
  OwnedMptState owned;
  MptState& s = *owned;
};

void ExpectSameSamples(const std::vector<int16_t>& got, const std::string& wav_path) {
  const Wav wav = ReadWav(wav_path);
  ASSERT_EQ(wav.channels, 1);
  ASSERT_EQ(wav.sample_rate, 44100);
  size_t first_difference = 0;
  while (first_difference < got.size() && first_difference < wav.samples.size() &&
         got[first_difference] == wav.samples[first_difference]) {
    ++first_difference;
  }
  if (first_difference < got.size() && first_difference < wav.samples.size()) {
    ADD_FAILURE() << wav_path << ": first difference at sample " << first_difference
                  << " (near the " << first_difference / 882 << "th player call), got "
                  << got[first_difference] << ", expected " << wav.samples[first_difference];
  }
  EXPECT_EQ(got.size(), wav.samples.size()) << wav_path << ": sample count";
}

TEST_P(MptGolden, Info) {
  const std::string json = ReadFileText(FileName(song()) + ".info.json");
  ASSERT_EQ(mpt_LoadFile(s, FileName(song()).c_str()), 0);
  EXPECT_EQ(mpt_GetSongName(s), JsonValue(json, "title"));
  EXPECT_EQ(std::to_string(mpt_GetRealSongLengthInMs(s)), JsonValue(json, "length_ms"));
  EXPECT_EQ(std::to_string(mpt_GetFPJ(s)), JsonValue(json, "fpj"));
}

TEST_P(MptGolden, RegisterTrace) {
  const std::vector<std::string> expected = Lines(ReadFileText(FileName(song()) + ".regs.txt"));
  ASSERT_EQ(mpt_LoadFile(s, FileName(song()).c_str()), 0);
  mpt_Reset(s);
  std::vector<std::string> got;
  while (got.size() <= expected.size() && mpt_PlayerCall(s) == 0) got.push_back(RegisterLine(s));
  for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    ASSERT_EQ(got[i], expected[i])
        << "first difference in line " << i + 1 << " (player call " << i << ")";
  }
  EXPECT_EQ(got.size(), expected.size()) << "player calls before the end";
  EXPECT_EQ(static_cast<int64_t>(got.size()) * 20, mpt_GetRealSongLengthInMs(s));
}

TEST_P(MptGolden, Sound) {
  ExpectSameSamples(RenderSong(FileName(song()), 264600), FileName(song()) + ".wav");
}

TEST_P(MptGolden, SoundAfterSeek) {
  ExpectSameSamples(RenderSong(FileName(song()), 132300, 2500), FileName(song()) + ".seek2500.wav");
}

INSTANTIATE_TEST_SUITE_P(Songs, MptGolden, testing::ValuesIn(kSongs),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

}  // namespace
