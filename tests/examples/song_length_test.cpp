// songc's length walk, which prints each compiled song's playing time, measures the golden
// songs exactly as their information files say. The walk reads an image as it stands, so MPT
// songs whose data holds 0xff pairs (which the loader turns into shifted addresses, and which
// songc never writes) are left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "song_length.h"

namespace {

int64_t JsonLength(const std::string& json) {
  const size_t at = json.find("\"length_ms\"");
  return at == std::string::npos ? -1 : std::stoll(json.substr(json.find(':', at) + 1));
}

bool HasMarkerPair(const std::vector<uint8_t>& image) {
  for (size_t i = 0x1ca + 1; i < image.size(); ++i)
    if (image[i - 1] == 0xff && image[i] == 0xff) return true;
  return false;
}

TEST(SongcLengthWalk, MeasuresTheGoldenSongsAsTheirInformationSays) {
  const char* const songs[] = {
      "tmc_1001_full.tmc", "tmc_1002_tones.tmc", "tmc_1003_joins.tm8", "tmc_1004_fast.tmc",
      "tmc_1005_full.tmc", "tmc_1006_tones.tmc", "tmc_1007_joins.tmc", "tmc_1008_fast.tmc",
      "mpt_1001_full.mpt", "mpt_1002_tones.mpt", "mpt_1003_joins.mpt", "mpt_1004_fast.mpt",
      "mpt_1005_full.mpt", "mpt_1006_tones.mpt", "mpt_1007_joins.mpt", "mpt_1008_fast.mpt",
  };
  for (const std::string song : songs) {
    SCOPED_TRACE(song);
    const std::vector<uint8_t> file = ReadFileBytes(GoldenDir() + "/" + song);
    ASSERT_GT(file.size(), 6u + 0x1ca);
    const int begin = file[2] | file[3] << 8;
    const std::vector<uint8_t> image(file.begin() + 6, file.end());
    if (song[0] == 'm' && HasMarkerPair(image)) continue;
    const int64_t walked =
        song[0] == 't' ? TmcSongLengthMs(image, begin) : MptSongLengthMs(image, begin);
    EXPECT_EQ(walked, JsonLength(ReadFileText(GoldenDir() + "/" + song + ".info.json")));
  }
}

}  // namespace
