// The type finders' header checks: every song we have is told by its header, as its own
// format only; other load files with the same 0xFF 0xFF marker, and damaged headers, are not.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "song_header.h"

namespace {

bool Tmc(const std::vector<uint8_t>& file) {
  return LooksLikeTmc(file.data(), file.size());
}
bool Mpt(const std::vector<uint8_t>& file) {
  return LooksLikeMpt(file.data(), file.size());
}

// An 8-bit computer load file of `size` bytes at 0x2000 whose content is `fill`.
std::vector<uint8_t> LoadFile(size_t size, uint8_t (*fill)(size_t)) {
  std::vector<uint8_t> file = {0xff, 0xff, 0x00, 0x20};
  // The last address is inclusive: 4096 bytes from 0x2000 end at 0x2fff, stored low byte first as
  // ff 2f.
  const unsigned end = 0x2000 + static_cast<unsigned>(size) - 1;
  file.push_back(static_cast<uint8_t>(end));
  file.push_back(static_cast<uint8_t>(end >> 8));
  for (size_t i = 0; i < size; ++i) file.push_back(fill(i));
  return file;
}

TEST(SongHeader, EverySongIsToldAsItsOwnFormatOnly) {
  std::vector<std::string> songs;
  for (const char* name : {"ember_lane.tmc", "glass_harbor.tmc", "tin_lantern.mpt"}) {
    songs.push_back(std::string(KELMAR_EXAMPLES_DIR) + "/" + name);
  }
  for (const auto& entry : std::filesystem::directory_iterator(GoldenDir())) {
    const std::string path = entry.path().string();
    if (path.ends_with(".tmc") || path.ends_with(".mpt")) songs.push_back(path);
  }
  // The three demo names are added without looking for them, so this needs at least 15 golden
  // songs found; an empty folder would otherwise let the loop below pass on the demos alone.
  ASSERT_GE(songs.size(), 18u);  // the golden songs and the three demo songs
  for (const std::string& song : songs) {
    const std::vector<uint8_t> file = ReadFileBytes(song);
    // The extension gives the expected answer, and both checks run on each song, so a file claimed
    // by both fails as surely as one claimed by neither.
    const bool is_tmc = song.ends_with(".tmc");
    EXPECT_EQ(Tmc(file), is_tmc) << song;
    EXPECT_EQ(Mpt(file), !is_tmc) << song;
  }
}

TEST(SongHeader, OtherLoadFilesAreNotClaimed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // The last two cases lack content: a header that promises bytes up to 0x2fff with none
  // following, and a vector of size 0, whose data pointer may be null.
  const Case cases[] = {
      {"machine code",
       LoadFile(4096, [](size_t i) { return static_cast<uint8_t>((i * 181 + 77) ^ (i >> 3)); })},
      {"zeros", LoadFile(4096, [](size_t) { return uint8_t{0}; })},
      {"0xFF bytes", LoadFile(4096, [](size_t) { return uint8_t{0xff}; })},
      {"text", LoadFile(2048, [](size_t i) { return static_cast<uint8_t>('A' + i % 26); })},
      {"load header alone", {0xff, 0xff, 0x00, 0x20, 0xff, 0x2f}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Tmc(c.file)) << c.what;
    EXPECT_FALSE(Mpt(c.file)) << c.what;
  }
}

TEST(SongHeader, DamagedHeadersAreNotClaimed) {
  const std::vector<uint8_t> tmc = ReadFileBytes(GoldenDir() + "/tmc_1001_full.tmc");
  const std::vector<uint8_t> mpt = ReadFileBytes(GoldenDir() + "/mpt_1001_full.mpt");
  // Both songs must pass undamaged, or a refusal after a patch would prove nothing.
  ASSERT_TRUE(Tmc(tmc));
  ASSERT_TRUE(Mpt(mpt));
  const auto end_of = [](const std::vector<uint8_t>& file) {
    return static_cast<unsigned>(file[4] | (file[5] << 8));
  };
  // One past the last address is the nearest address outside the image. Adding before the split
  // carries into the high byte: an end of 0x2fff gives 00 and 30.
  const uint8_t tmc_past_low = static_cast<uint8_t>(end_of(tmc) + 1);
  const uint8_t tmc_past_high = static_cast<uint8_t>((end_of(tmc) + 1) >> 8);
  const uint8_t mpt_past_low = static_cast<uint8_t>(end_of(mpt) + 1);
  const uint8_t mpt_past_high = static_cast<uint8_t>((end_of(mpt) + 1) >> 8);
  struct Patch {
    const char* what;
    bool tmc;
    std::vector<std::pair<size_t, uint8_t>> writes;  // file offset, byte
  };
  // Offsets written as 6 + n skip the load header, so n counts from the first address. The TMC
  // patches put the low and high bytes of one address in separate tables, 0x20 and 0x60 for the
  // same instrument, while the MPT instrument and pattern patches write them side by side.
  const Patch patches[] = {
      {"TMC marker", true, {{1, 0xfe}}},
      {"TMC last address below the first", true, {{4, 0}, {5, 0}}},
      {"TMC no player call per frame", true, {{6 + 0x1f, 0}}},
      {"TMC instrument past the block",
       true,
       {{6 + 0x20, tmc_past_low}, {6 + 0x60, tmc_past_high}}},
      {"TMC pattern inside the song table",
       true,
       {{6 + 0xa0, static_cast<uint8_t>(tmc[2] + 0x10)}, {6 + 0x120, tmc[3]}}},
      {"MPT marker", false, {{0, 0}}},
      {"MPT instrument past the image", false, {{6, mpt_past_low}, {7, mpt_past_high}}},
      {"MPT pattern inside the song header", false, {{6 + 0x40, mpt[2]}, {6 + 0x41, mpt[3]}}},
      {"MPT track past the image", false, {{6 + 0x1c0, mpt_past_low}, {6 + 0x1c4, mpt_past_high}}},
  };
  for (const Patch& patch : patches) {
    // A fresh copy for each patch keeps one patch's damage from causing the next one's refusal.
    std::vector<uint8_t> file = patch.tmc ? tmc : mpt;
    for (const auto& [offset, byte] : patch.writes) file[offset] = byte;
    EXPECT_FALSE(patch.tmc ? Tmc(file) : Mpt(file)) << patch.what;
  }
  // A header that stops short of its tables tells nothing.
  EXPECT_FALSE(LooksLikeTmc(tmc.data(), kTmcHeaderBytes - 1));
  // The bytes are an undamaged song's, so only the size, one below the header's, can cause the
  // refusal.
  EXPECT_FALSE(LooksLikeMpt(mpt.data(), kMptHeaderBytes - 1));
}

}  // namespace
