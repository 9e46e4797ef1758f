// The emulator's draws through each kind of generator: the C library's makes one call of
// rand() per draw and no other, the fresh one never calls rand(), and on the same values both
// sound the same.
#include <vector>

#include "generator_steps.h"
#include "pokey_fixture.h"
#include "register_stream.h"

namespace {

constexpr int kCalls = 200;
constexpr int kMostDraws = 1 << 21;

const StreamCase kStreams[] = {
    {"stereo", 44100, 2, kMixStereo, 576, 11, false},
    {"mono_resting", 44100, 1, kMixMono, 576, 12, true},
    {"mixed_48000", 48000, 2, kMixMonoMixed, 300, 13, false},
};

class GeneratorTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(GeneratorTest, LibraryKindCallsRandOncePerDrawAndTheFreshKindNever) {
  // rand() gives what the fresh generator gives.
  SongRandom fresh = MakeSongRandom(RandomKind::kFresh);
  SongRandom values_from = fresh;
  std::vector<int> values(kMostDraws);
  for (int& value : values) value = static_cast<int>(DrawSongRandom(values_from));

  ScriptRand(values);
  SongRandom library = MakeSongRandom(RandomKind::kLibraryRand);
  const OwnedPokey by_rand{NewPokeyState(&library)};
  StreamRender rand_render(*by_rand, GetParam());
  for (int call = 0; call < kCalls; ++call) rand_render.Call();
  const int rand_calls = RandDraws();

  ScriptRand({});
  const OwnedPokey by_fresh{NewPokeyState(&fresh)};
  StreamRender fresh_render(*by_fresh, GetParam());
  for (int call = 0; call < kCalls; ++call) fresh_render.Call();
  EXPECT_EQ(RandDraws(), 0);

  EXPECT_EQ(rand_render.frames(), fresh_render.frames());
  EXPECT_GT(rand_calls, 1000);  // the stream draws, at InitPokey and in the loop
  EXPECT_LT(rand_calls, kMostDraws);
  EXPECT_EQ(StepsBetween(MakeSongRandom(RandomKind::kFresh), fresh, kMostDraws), rand_calls);
}

INSTANTIATE_TEST_SUITE_P(Streams, GeneratorTest, ::testing::ValuesIn(kStreams),
                         [](const auto& stream) { return std::string(stream.param.name); });

}  // namespace
