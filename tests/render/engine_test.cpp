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
  Song song(RandomKind::kFresh);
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
    EXPECT_EQ(engine_Open(song, path.c_str()), c.expected) << c.path;
    // A failed open leaves no song behind.
    if (c.expected != EngineOpenResult::kOpened) {
      EXPECT_EQ(engine_Info(song).chips, 0) << c.path;
    }
  }
  engine_Close(song);
  engine_Close(song);  // closing twice is harmless
  EXPECT_EQ(engine_Registers(song).chips, 0);
}

struct InfoCase {
  const char* song;
  const char* format;
  uint8_t chips;
};

TEST(Engine, InfoMatchesTheGoldenInfo) {
  Song song(RandomKind::kFresh);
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
    ASSERT_EQ(engine_Open(song, c.song), EngineOpenResult::kOpened) << c.song;
    const EngineInfo info = engine_Info(song);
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
  engine_Close(song);
  ASSERT_EQ(chdir(old_dir), 0);
}

TEST(Engine, SeekLandsOnTheWholeSecondAtOrBeforeTheTarget) {
  Song song(RandomKind::kFresh);
  const std::string path = GoldenDir() + "/tmc_1001_full.tmc";
  ASSERT_EQ(engine_Open(song, path.c_str()), EngineOpenResult::kOpened);
  const int32_t cases[][2] = {{2500, 2000}, {999, 0}, {0, 0}, {3000, 3000}, {7999, 7000}};
  uint8_t block[kMaxBlockBytes];
  for (const auto& c : cases) {
    EXPECT_EQ(engine_SeekMs(song, c[0]), c[1]) << c[0];
    // The block restarts: the next one is whole.
    EXPECT_EQ(engine_NextBlock(song, block), kMaxBlockBytes) << c[0];
  }
  engine_Close(song);
}

// The player alone, with no emulator to draw random numbers, gives the golden register trace,
// the random instrument commands included, drawn from the song's fresh generator.
void ExpectRegisterTrace(const char* name) {
  Song song(RandomKind::kFresh);
  const std::string path = GoldenDir() + "/" + name;
  std::istringstream expected(ReadFileText(path + ".regs.txt"));
  ASSERT_EQ(engine_OpenPlayerOnly(song, path.c_str()), EngineOpenResult::kOpened) << name;
  size_t calls = 0;
  for (std::string line; std::getline(expected, line) && !line.empty(); ++calls) {
    ASSERT_TRUE(engine_StepPlayer(song)) << name << " ended early at call " << calls;
    const EngineRegisters regs = engine_Registers(song);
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
    ASSERT_EQ(got, line) << name << " call " << calls;
  }
  EXPECT_FALSE(engine_StepPlayer(song)) << name << " plays on past its trace";
  EXPECT_GT(calls, 0u) << name;
  engine_Close(song);
}

TEST(Engine, PlayerOnlyStepsGiveTheTmcRegisterTrace) {
  ExpectRegisterTrace("tmc_1001_full.tmc");
}

TEST(Engine, PlayerOnlyStepsGiveTheMptRegisterTrace) {
  ExpectRegisterTrace("mpt_1001_full.mpt");
}

}  // namespace
