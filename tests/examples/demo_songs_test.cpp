// The demo songs in examples/: each committed song file is exactly what songc makes of its
// source, and each plays by itself to an end between 30 and 90 seconds, with sound on every
// output channel all the way. ctest runs each song in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "compiled_song.h"
#include "file_types.h"
#include "golden.h"
#include "song.h"

namespace {

std::vector<std::string> ExampleSongs() {
  std::vector<std::string> songs;
  std::stringstream list(KELMAR_EXAMPLE_SONGS);
  for (std::string song; std::getline(list, song, ',');) songs.push_back(song);
  return songs;
}

std::string SongPath(const std::string& song) {
  return std::string(KELMAR_EXAMPLES_DIR) + "/" + song;
}

std::string SourcePath(const std::string& song) {
  return std::string(KELMAR_EXAMPLES_DIR) + "/src/" + song + "s";
}

CompiledSong CompileExample(const std::string& song) {
  const std::string path = SourcePath(song);
  return CompileSongSource(path, ReadFileText(path));
}

class DemoSong : public testing::TestWithParam<std::string> {};

TEST_P(DemoSong, CommittedFileIsWhatTheCompilerMakesOfItsSource) {
  const CompiledSong compiled = CompileExample(GetParam());
  EXPECT_EQ(compiled.format, GetParam().substr(GetParam().size() - 3));
  EXPECT_EQ(compiled.bytes, ReadFileBytes(SongPath(GetParam())))
      << "rebuild the songs with: cmake --build BUILD --target examples_update";
}

TEST_P(DemoSong, PlayerMeasuresTheLengthTheCompilerWalked) {
  const CompiledSong compiled = CompileExample(GetParam());
  const std::string path = SongPath(GetParam());
  Song song(RandomKind::kFresh);
  ASSERT_TRUE(BindPlayer(song, CheckFileNameExt(path.c_str())));
  ASSERT_EQ(player_LoadFile(song, path.c_str()), 0);
  EXPECT_EQ(player_GetRealSongLengthInMs(song), compiled.length_ms);
  EXPECT_GE(compiled.length_ms, 30000);
  EXPECT_LE(compiled.length_ms, 90000);
}

TEST_P(DemoSong, PlaysToItsOwnEndWithSoundOnEveryChannel) {
  const CompiledSong compiled = CompileExample(GetParam());
  const std::string path = SongPath(GetParam());
  const int chips = compiled.format == "tmc" ? 2 : 1;
  const std::vector<int16_t> samples = RenderSong(path, 100 * 44100);
  const double seconds = static_cast<double>(samples.size()) / chips / 44100.0;
  // The song ends by itself well before the 100 s asked for, where its length says.
  EXPECT_NEAR(seconds * 1000.0, static_cast<double>(compiled.length_ms), 40.0);

  constexpr size_t kWindow = 5 * 44100;
  const size_t frames = samples.size() / chips;
  for (int c = 0; c < chips; ++c) {
    int16_t lowest = 32767, highest = -32768;
    for (size_t start = 0; start + kWindow <= frames; start += kWindow) {
      double sum = 0, square = 0;
      for (size_t f = start; f < start + kWindow; ++f) {
        const double s = samples[f * chips + c];
        sum += s;
        square += s * s;
        lowest = std::min(lowest, samples[f * chips + c]);
        highest = std::max(highest, samples[f * chips + c]);
      }
      const double mean = sum / kWindow;
      const double rms = std::sqrt(square / kWindow - mean * mean);
      EXPECT_GT(rms, 1000.0) << "channel " << c << " nearly silent from " << start / 44100 << " s";
    }
    // A real spread of levels that never runs into the top of the sample range.
    EXPECT_GT(highest - lowest, 10000) << "channel " << c;
    EXPECT_LT(highest, 32767) << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoSong, testing::ValuesIn(ExampleSongs()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
