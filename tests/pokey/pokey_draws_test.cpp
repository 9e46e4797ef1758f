// The song's generator against the C library's rand() itself, and the emulator's draws through
// it. This executable keeps the C library's rand(), unlike the other pokey tests; the fresh
// generator reproduces glibc's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "generator_steps.h"
#include "pokey.h"
#include "pokey_state.h"
#include "register_stream.h"
#include "song_random.h"

namespace {

#if defined(__GLIBC__)
constexpr int kValues = 2000;

// In a process of its own, started afresh, where rand() has neither drawn nor been seeded.
TEST(SongRandom, FreshKindGivesRandOfAFreshProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SongRandom fresh = MakeSongRandom(RandomKind::kFresh);
        int mismatches = 0;
        for (int i = 0; i < kValues; ++i) {
          mismatches += DrawSongRandom(fresh) != static_cast<uint32_t>(rand());
        }
        std::exit(mismatches == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SongRandom, SeedingFollowsSrand) {
  for (const unsigned seed : {0u, 1u, 2u, 12345u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu}) {
    srand(seed);
    SongRandom seeded = MakeSongRandom(RandomKind::kFresh);
    SeedSongRandom(seeded, seed);
    std::vector<uint32_t> expected, got;
    for (int i = 0; i < kValues; ++i) {
      expected.push_back(static_cast<uint32_t>(rand()));
      got.push_back(DrawSongRandom(seeded));
    }
    EXPECT_EQ(got, expected) << "seed " << seed;
  }
}

// The C library's kind: the emulator's draws are rand()'s values in order, one call each and
// no other, so that rand() goes on right after them; a fresh generator seeded alike gives the
// same sound and counts the draws by its steps.
TEST(SongRandom, LibraryKindDrawsRandOncePerDraw) {
  constexpr int kCalls = 200;
  const StreamCase stream = {"stereo", 44100, 2, kMixStereo, 576, 31, true};
  for (const unsigned seed : {1u, 777u}) {
    SongRandom fresh = MakeSongRandom(RandomKind::kFresh);
    SeedSongRandom(fresh, seed);
    const SongRandom start = fresh;
    PokeyState* const by_fresh = NewPokeyState(&fresh);
    StreamRender fresh_render(*by_fresh, stream);
    for (int call = 0; call < kCalls; ++call) fresh_render.Call();

    srand(seed);
    SongRandom library = MakeSongRandom(RandomKind::kLibraryRand);
    PokeyState* const by_rand = NewPokeyState(&library);
    StreamRender rand_render(*by_rand, stream);
    for (int call = 0; call < kCalls; ++call) rand_render.Call();

    EXPECT_EQ(rand_render.frames(), fresh_render.frames()) << "seed " << seed;
    EXPECT_GT(StepsBetween(start, fresh, 1 << 21), 1000) << "seed " << seed;
    EXPECT_EQ(static_cast<uint32_t>(rand()), DrawSongRandom(fresh)) << "seed " << seed;
    DeletePokeyState(by_rand);
    DeletePokeyState(by_fresh);
  }
}
#endif

}  // namespace
