// kelmar render on a disk that fills: every format fails with the system's reason, nothing is
// left under the final name or a temporary one, and a render into a folder counts the songs as
// failed.
#include <gtest/gtest.h>

#include <filesystem>

#include "golden.h"
#include "kelmar_run.h"
#include "small_disk.h"

namespace {

// More than 20 minutes of sound: in every format far more than the disk holds, and quick to
// render (a silent song).
std::string LongSong() {
  return HostileDir() + "/mpt_all_ff.mpt";
}

constexpr const char* kFormats[] = {"wav", "flac", "ogg", "opus", "mp3"};
constexpr char kDiskSize[] = "64k";

TEST(KelmarFullDisk, EveryFormatFailsWithTheReasonAndLeavesNothing) {
  SmallDisk disk(kDiskSize);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.why_not();
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    const std::string output = disk / (std::string("song.") + format);
    const HostRun run = RunKelmar({"render", LongSong(), "-o", output, "--no-progress"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelmar: " + output + ": cannot write output: No space left on device\n");
    EXPECT_EQ(disk.Files(), std::vector<std::string>{});
  }
}

TEST(KelmarFullDisk, AFolderRenderCountsEverySongAsFailed) {
  SmallDisk disk(kDiskSize);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.why_not();
  const std::vector<uint8_t> song = ReadFileBytes(LongSong());
  const TempSong first(song, ".mpt");
  const TempSong second(song, ".mpt");
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    const std::string folder = disk / format;
    const HostRun run = RunKelmar({"render", "-d", folder, "-j", "2", "--format", format,
                                   "--no-progress", first.name(), second.name()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kelmar: 0 rendered, 2 failed\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

}  // namespace
