// The eight golden TMC songs: info, the register trace of the whole song, and the sound from
// the start and after a seek. The traces play in states of their own, whose generators start as
// a fresh process's rand(); the sound comes from the render loop, which draws on the C
// library's rand(), and ctest runs every test in a process of its own, so each song's noise
// starts from the unseeded sequence.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "tmc_player.h"
#include "tmc_song_writer.h"
#include "tmc_test_state.h"

namespace {

const char* const kGoldenSongs[] = {
    "tmc_1001_full.tmc", "tmc_1002_tones.tmc", "tmc_1003_joins.tm8", "tmc_1004_fast.tmc",
    "tmc_1005_full.tmc", "tmc_1006_tones.tmc", "tmc_1007_joins.tmc", "tmc_1008_fast.tmc",
};

std::string SongPath(const std::string& name) {
  return GoldenDir() + "/" + name;
}

// The value of "key" in the flat JSON object: a string decoded to code points, or a number.
std::vector<uint32_t> JsonString(const std::string& json, const std::string& key) {
  std::vector<uint32_t> text;
  size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return text;
  at = json.find('"', json.find(':', at)) + 1;
  while (at < json.size() && json[at] != '"') {
    char ch = json[at++];
    if (ch != '\\') {
      text.push_back(static_cast<uint8_t>(ch));
      continue;
    }
    ch = json[at++];
    switch (ch) {
      case 'u':
        text.push_back(static_cast<uint32_t>(std::stoul(json.substr(at, 4), nullptr, 16)));
        at += 4;
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 't':
        text.push_back('\t');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 'b':
        text.push_back('\b');
        break;
      case 'f':
        text.push_back('\f');
        break;
      default:
        text.push_back(static_cast<uint8_t>(ch));
    }
  }
  return text;
}

long JsonNumber(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return -1;
  return std::stol(json.substr(json.find(':', at) + 1));
}

// Titles in the info file are UTF-8 for Latin-1 code points; the JSON file is ASCII with \u
// escapes or UTF-8, so decode two-byte sequences too.
std::vector<uint32_t> Utf8ToCodePoints(const std::vector<uint32_t>& bytes) {
  std::vector<uint32_t> out;
  for (size_t k = 0; k < bytes.size(); ++k) {
    const uint32_t b = bytes[k];
    if (b >= 0xc0 && b < 0xe0 && k + 1 < bytes.size()) {
      out.push_back((b & 0x1f) << 6 | (bytes[++k] & 0x3f));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

std::vector<uint32_t> Latin1(const char* text, size_t size) {
  std::vector<uint32_t> out;
  for (size_t k = 0; k < size; ++k) out.push_back(static_cast<uint8_t>(text[k]));
  return out;
}

class TmcGolden : public TmcTest, public testing::WithParamInterface<const char*> {};

TEST_P(TmcGolden, InfoMatches) {
  const std::string path = SongPath(GetParam());
  const std::string json = ReadFileText(path + ".info.json");
  const std::vector<uint32_t> title = Utf8ToCodePoints(JsonString(json, "title"));
  ASSERT_EQ(tmc_LoadFile(s, path.c_str()), 0);
  const std::string name = tmc_GetSongName(s);
  EXPECT_EQ(Latin1(name.data(), name.size()), title);
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), JsonNumber(json, "length_ms"));
  EXPECT_EQ(tmc_GetFPJ(s), JsonNumber(json, "fpj"));

  // A file that is not loaded shows the first 29 name bytes.
  char info_title[64];
  ASSERT_EQ(tmc_GetFileInfoName(path.c_str(), info_title), 0);
  EXPECT_EQ(std::string(info_title), name.substr(0, 29));
}

TEST_P(TmcGolden, RegisterTraceMatches) {
  const std::string path = SongPath(GetParam());
  std::istringstream expected_text(ReadFileText(path + ".regs.txt"));
  std::vector<std::string> expected;
  for (std::string line; std::getline(expected_text, line);) {
    if (!line.empty()) expected.push_back(line);
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(tmc_LoadFile(s, path.c_str()), 0);
  tmc_Reset(s);
  size_t calls = 0;
  // A few calls beyond the expected end show a song that plays on too long.
  while (calls < expected.size() + 16 && tmc_PlayerCall(s) == 0) {
    const std::string line = TmcTraceLine(s);
    if (calls < expected.size() && line != expected[calls]) {
      FAIL() << "first difference at call " << calls << " (line " << calls + 1 << ")\n"
             << "expected: " << expected[calls] << "\n     got: " << line;
    }
    ++calls;
  }
  EXPECT_EQ(calls, expected.size()) << "the song played a different number of calls";
}

INSTANTIATE_TEST_SUITE_P(Songs, TmcGolden, testing::ValuesIn(kGoldenSongs),
                         [](const testing::TestParamInfo<const char*>& song) {
                           std::string name = song.param;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

void ExpectSameSound(const std::vector<int16_t>& got, const Wav& expected) {
  ASSERT_EQ(expected.channels, 2);
  ASSERT_EQ(expected.sample_rate, 44100);
  const size_t common = std::min(got.size(), expected.samples.size());
  for (size_t k = 0; k < common; ++k) {
    if (got[k] != expected.samples[k]) {
      FAIL() << "first differing sample at frame " << k / 2 << " ("
             << (k % 2 == 0 ? "left" : "right") << "): expected " << expected.samples[k] << ", got "
             << got[k] << "; " << common << " samples compared";
    }
  }
  EXPECT_EQ(got.size(), expected.samples.size()) << "the sound has a different length";
}

// One test per song and rendering, each in a process of its own for a fresh random sequence.
#define TMC_GOLDEN_SOUND(test_name, song)                                             \
  TEST(TmcGoldenSound, test_name##_start) {                                           \
    const std::string path = SongPath(song);                                          \
    ExpectSameSound(RenderSong(path, 264600), ReadWav(path + ".wav"));                \
  }                                                                                   \
  TEST(TmcGoldenSound, test_name##_seek2500) {                                        \
    const std::string path = SongPath(song);                                          \
    ExpectSameSound(RenderSong(path, 132300, 2500), ReadWav(path + ".seek2500.wav")); \
  }

TMC_GOLDEN_SOUND(tmc_1001_full, "tmc_1001_full.tmc")
TMC_GOLDEN_SOUND(tmc_1002_tones, "tmc_1002_tones.tmc")
TMC_GOLDEN_SOUND(tmc_1003_joins, "tmc_1003_joins.tm8")
TMC_GOLDEN_SOUND(tmc_1004_fast, "tmc_1004_fast.tmc")
TMC_GOLDEN_SOUND(tmc_1005_full, "tmc_1005_full.tmc")
TMC_GOLDEN_SOUND(tmc_1006_tones, "tmc_1006_tones.tmc")
TMC_GOLDEN_SOUND(tmc_1007_joins, "tmc_1007_joins.tmc")
TMC_GOLDEN_SOUND(tmc_1008_fast, "tmc_1008_fast.tmc")

}  // namespace
