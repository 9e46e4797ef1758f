// Loading from memory, the entry of the fast fuzz targets, gives the song that loading the
// file gives: the same result, title, length and register values call for call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_types.h"
#include "golden.h"
#include "mpt_load_bytes.h"
#include "player_interface.h"
#include "tmc_legacy.h"

namespace {

constexpr int kCalls = 600;

// What playback sees of a loaded song.
struct Played {
  int load_result = 0;
  std::string name;
  int length_ms = 0;
  int fpj = 0;
  std::vector<uint8_t> registers;  // after every call that returned 0
  int end_result = 0;              // of the call that ended the song, 0 if none did

  bool operator==(const Played&) const = default;
};

Played Play(int load_result) {
  Played played;
  played.load_result = load_result;
  if (load_result < 0) {
    player_Free();
    return played;
  }
  player_Reset();
  std::srand(1);  // both players draw on rand() in one command
  played.name = player_GetSongName();
  played.length_ms = player_GetRealSongLengthInMs();
  played.fpj = player_GetFPJ();
  for (int call = 0; call < kCalls; ++call) {
    const int result = player_PlayerCall();
    if (result < 0) {
      played.end_result = result;
      break;
    }
    for (int c = 0; c < EmulatedPokeys * 4; ++c) {
      played.registers.push_back(player_GetAUDF(uint8_t(c)));
      played.registers.push_back(player_GetAUDC(uint8_t(c)));
    }
    for (int chip = 0; chip < EmulatedPokeys; ++chip) {
      played.registers.push_back(player_GetAUDCTL(uint8_t(chip)));
    }
  }
  player_Free();
  return played;
}

bool IsMpt(const std::string& path) {
  return CheckFileNameExt(path.c_str()) == kExtMpt;
}

Played PlayFile(const std::string& path) {
  EXPECT_TRUE(BindPlayer(CheckFileNameExt(path.c_str())));
  return Play(player_LoadFile(path.c_str()));
}

Played PlayBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
  EXPECT_TRUE(BindPlayer(CheckFileNameExt(path.c_str())));
  return Play(IsMpt(path) ? mpt_LoadBytes(bytes.data(), bytes.size(), path.c_str())
                          : tmc_LoadBytes(bytes.data(), bytes.size()));
}

// Every song of the golden and hostile folders.
std::vector<std::string> SongPaths() {
  std::vector<std::string> paths;
  for (const std::string& dir : {GoldenDir(), HostileDir()}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string path = entry.path().string();
      if (CheckFileNameExt(path.c_str()) != kExtNone) paths.push_back(path);
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(LoadBytes, EverySharedSongPlaysAsItsFileDoes) {
  const std::vector<std::string> paths = SongPaths();
  ASSERT_GE(paths.size(), 30u);
  int loaded = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Played from_file = PlayFile(path);
    EXPECT_EQ(PlayBytes(ReadFileBytes(path), path), from_file);
    loaded += from_file.load_result == 0;
  }
  EXPECT_GE(loaded, 20);  // most of them load: the comparison covers playing songs
}

// Cuts and additions that the loaders must treat alike in a file and in memory: the block or
// the image cut at lengths near its headers, bytes behind the largest image that 0xFF pairs
// can grow (never read), and the largest block that a load header can declare.
TEST(LoadBytes, CutAndLengthenedSongsLoadAsTheirFilesDo) {
  for (const char* song : {"tmc_1001_full.tmc", "mpt_1001_full.mpt"}) {
    const std::string golden = GoldenDir() + "/" + song;
    const std::vector<uint8_t> bytes = ReadFileBytes(golden);
    const std::string extension = std::filesystem::path(golden).extension().string();
    std::vector<std::vector<uint8_t>> variants;
    for (const size_t cut : {0, 1, 2, 5, 6, 7, 6 + 0x1a0 - 1, 6 + 0x1a0, 6 + 458, 6 + 459}) {
      variants.emplace_back(bytes.begin(), bytes.begin() + std::min(cut, bytes.size()));
    }
    variants.push_back(bytes);
    variants.back().resize(6 + 0x10000 + 1000, 0xff);  // 0xFF pairs up to the image's end
    // The largest block, the whole address range, ending with the file.
    variants.push_back(bytes);
    variants.back().resize(6 + 0x10000);
    variants.back()[2] = variants.back()[3] = 0x00;
    variants.back()[4] = variants.back()[5] = 0xff;
    for (const std::vector<uint8_t>& variant : variants) {
      SCOPED_TRACE(testing::Message() << song << " of " << variant.size() << " bytes");
      const TempSong file(variant, extension);
      EXPECT_EQ(PlayBytes(variant, file.name()), PlayFile(file.name()));
    }
  }
}

TEST(LoadBytes, TheMptTitleIsTheNameGiven) {
  const std::vector<uint8_t> bytes = ReadFileBytes(GoldenDir() + "/mpt_1001_full.mpt");
  ASSERT_TRUE(BindPlayer(kExtMpt));
  ASSERT_EQ(mpt_LoadBytes(bytes.data(), bytes.size(), "collection/song.mpt"), 0);
  EXPECT_STREQ(player_GetSongName(), "collection/song.mpt");
  player_Free();
}

TEST(LoadBytes, ATmcModuleAlreadyLoadedStays) {
  const std::vector<uint8_t> first = ReadFileBytes(GoldenDir() + "/tmc_1001_full.tmc");
  const std::vector<uint8_t> second = ReadFileBytes(GoldenDir() + "/tmc_1002_tones.tmc");
  ASSERT_EQ(tmc_LoadBytes(first.data(), first.size()), 0);
  const std::string name = tmc_GetSongName();
  EXPECT_EQ(tmc_LoadBytes(second.data(), second.size()), -1);
  EXPECT_EQ(tmc_GetSongName(), name);
  tmc_Free();
}

TEST(LoadBytes, NoBytesAreNoSong) {
  EXPECT_EQ(tmc_LoadBytes(nullptr, 0), -1);
  EXPECT_EQ(mpt_LoadBytes(nullptr, 0, "empty.mpt"), -1);
}

}  // namespace
