// The engine facade: how a song opens or fails, what its info says, where a seek lands, and the
// player-only register trace. The sound itself is compared through the facade by every golden
// test (RenderSong).
#include "engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"

namespace {

struct OpenCase {
  const char* path;  // relative to the golden folder, or absolute
  EngineOpenResult expected;
};

TEST(Engine, OpenTellsWhyASongCannotBeOpened) {
  const OpenCase cases[] = {
      {"tmc_1001_full.tmc", EngineOpenResult::kOpened},
      {"mpt_1002_tones.mpt", EngineOpenResult::kOpened},
      {"tmc_1001_full.tmc.info.json", EngineOpenResult::kUnknownExtension},
      {"no_such_song.tmc", EngineOpenResult::kNotASong},
      {"no_such_song.mpt", EngineOpenResult::kNotASong},
      {"mpt_1002_tones.mpt.wav", EngineOpenResult::kUnknownExtension},
  };
  for (const OpenCase& c : cases) {
    const std::string path = GoldenDir() + "/" + c.path;
    EXPECT_EQ(engine_Open(path.c_str()), c.expected) << c.path;
    // A failed open leaves no song behind.
    if (c.expected != EngineOpenResult::kOpened) {
      EXPECT_EQ(engine_Info().chips, 0) << c.path;
    }
  }
  engine_Close();
  engine_Close();  // closing twice is harmless
  EXPECT_EQ(engine_Registers().chips, 0);
}

struct InfoCase {
  const char* song;
  const char* format;
  uint8_t chips;
};

TEST(Engine, InfoMatchesTheGoldenInfo) {
  const InfoCase cases[] = {
      {"tmc_1003_joins.tm8", "tmc", 2},
      {"tmc_1004_fast.tmc", "tmc", 2},
      {"mpt_1004_fast.mpt", "mpt", 1},
  };
  // The MPT title is the path as opened, so the songs open by their bare names from inside the
  // golden folder, as its info files expect.
  char old_dir[4096];
  ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
  ASSERT_EQ(chdir(GoldenDir().c_str()), 0);
  for (const InfoCase& c : cases) {
    const std::string json = ReadFileText(std::string(c.song) + ".info.json");
    ASSERT_EQ(engine_Open(c.song), EngineOpenResult::kOpened) << c.song;
    const EngineInfo info = engine_Info();
    EXPECT_STREQ(info.format, c.format) << c.song;
    EXPECT_EQ(info.chips, c.chips) << c.song;
    EXPECT_NE(json.find("\"fpj\": " + std::to_string(info.fpj) + ","), std::string::npos) << c.song;
    EXPECT_NE(json.find("\"length_ms\": " + std::to_string(info.length_ms) + ","),
              std::string::npos)
        << c.song;
    if (c.chips == 1) {
      EXPECT_STREQ(info.title, c.song);
    }
  }
  engine_Close();
  ASSERT_EQ(chdir(old_dir), 0);
}

TEST(Engine, SeekLandsOnTheWholeSecondAtOrBeforeTheTarget) {
  const std::string path = GoldenDir() + "/tmc_1001_full.tmc";
  ASSERT_EQ(engine_Open(path.c_str()), EngineOpenResult::kOpened);
  const int32_t cases[][2] = {{2500, 2000}, {999, 0}, {0, 0}, {3000, 3000}, {7999, 7000}};
  uint8_t block[kMaxBlockBytes];
  for (const auto& c : cases) {
    EXPECT_EQ(engine_SeekMs(c[0]), c[1]) << c[0];
    // The block restarts: the next one is whole.
    EXPECT_EQ(engine_NextBlock(block), kMaxBlockBytes) << c[0];
  }
  engine_Close();
}

// The player alone, with no emulator to draw random numbers, gives the golden register trace,
// the random instrument commands included. One song per test, for a fresh random sequence.
void ExpectRegisterTrace(const char* song) {
  const std::string path = GoldenDir() + "/" + song;
  std::istringstream expected(ReadFileText(path + ".regs.txt"));
  ASSERT_EQ(engine_OpenPlayerOnly(path.c_str()), EngineOpenResult::kOpened) << song;
  size_t calls = 0;
  for (std::string line; std::getline(expected, line) && !line.empty(); ++calls) {
    ASSERT_TRUE(engine_StepPlayer()) << song << " ended early at call " << calls;
    const EngineRegisters regs = engine_Registers();
    std::string got;
    char hex[4];
    for (int chip = 0; chip < regs.chips; ++chip) {
      std::snprintf(hex, sizeof hex, "%02x ", regs.audctl[chip]);
      got += hex;
    }
    for (int c = 0; c < regs.chips * 4; ++c) {
      std::snprintf(hex, sizeof hex, "%02x ", regs.audf[c]);
      got += hex;
      std::snprintf(hex, sizeof hex, "%02x ", regs.audc[c]);
      got += hex;
    }
    got.pop_back();
    ASSERT_EQ(got, line) << song << " call " << calls;
  }
  EXPECT_FALSE(engine_StepPlayer()) << song << " plays on past its trace";
  EXPECT_GT(calls, 0u) << song;
  engine_Close();
}

TEST(Engine, PlayerOnlyStepsGiveTheTmcRegisterTrace) {
  ExpectRegisterTrace("tmc_1001_full.tmc");
}

TEST(Engine, PlayerOnlyStepsGiveTheMptRegisterTrace) {
  ExpectRegisterTrace("mpt_1001_full.mpt");
}

}  // namespace
