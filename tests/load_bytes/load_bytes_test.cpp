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
#include "mpt_player.h"
#include "song.h"
#include "tmc_load_bytes.h"
#include "tmc_player.h"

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

// Plays the song that `load` loads into a song bound to the path's player.
template <typename Load>
Played Play(const std::string& path, Load load) {
  Played played;
  Song song(RandomKind::kFresh);
  EXPECT_TRUE(BindPlayer(song, CheckFileNameExt(path.c_str())));
  played.load_result = load(song);
  if (played.load_result < 0) return played;
  player_Reset(song);
  SeedSongRandom(song.Random, 1);  // both players draw on the generator in one command
  played.name = player_GetSongName(song);
  played.length_ms = player_GetRealSongLengthInMs(song);
  played.fpj = player_GetFPJ(song);
  for (int call = 0; call < kCalls; ++call) {
    const int result = player_PlayerCall(song);
    if (result < 0) {
      played.end_result = result;
      break;
    }
    for (int c = 0; c < song.EmulatedPokeys * 4; ++c) {
      played.registers.push_back(player_GetAUDF(song, uint8_t(c)));
      played.registers.push_back(player_GetAUDC(song, uint8_t(c)));
    }
    for (int chip = 0; chip < song.EmulatedPokeys; ++chip) {
      played.registers.push_back(player_GetAUDCTL(song, uint8_t(chip)));
    }
  }
  return played;
}

Played PlayFile(const std::string& path) {
  return Play(path, [&](Song& song) { return player_LoadFile(song, path.c_str()); });
}

Played PlayBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
  return Play(path, [&](Song& song) {
    return song.Player->player_LoadBytes(song.PlayerState, bytes.data(), bytes.size(),
                                         path.c_str());
  });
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
  Song song(RandomKind::kFresh);
  ASSERT_TRUE(BindPlayer(song, kExtMpt));
  ASSERT_EQ(song.Player->player_LoadBytes(song.PlayerState, bytes.data(), bytes.size(),
                                          "collection/song.mpt"),
            0);
  EXPECT_STREQ(player_GetSongName(song), "collection/song.mpt");
}

TEST(LoadBytes, ATmcModuleAlreadyLoadedStays) {
  const std::vector<uint8_t> first = ReadFileBytes(GoldenDir() + "/tmc_1001_full.tmc");
  const std::vector<uint8_t> second = ReadFileBytes(GoldenDir() + "/tmc_1002_tones.tmc");
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  TmcState* tmc = tmc_NewState(&random);
  ASSERT_EQ(tmc_LoadBytes(*tmc, first.data(), first.size()), 0);
  const std::string name = tmc_GetSongName(*tmc);
  EXPECT_EQ(tmc_LoadBytes(*tmc, second.data(), second.size()), -1);
  EXPECT_EQ(tmc_GetSongName(*tmc), name);
  tmc_DeleteState(tmc);
}

TEST(LoadBytes, NoBytesAreNoSong) {
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  TmcState* tmc = tmc_NewState(&random);
  MptState* mpt = mpt_NewState(&random);
  EXPECT_EQ(tmc_LoadBytes(*tmc, nullptr, 0), -1);
  EXPECT_EQ(mpt_LoadBytes(*mpt, nullptr, 0, "empty.mpt"), -1);
  tmc_DeleteState(tmc);
  mpt_DeleteState(mpt);
}

}  // namespace
