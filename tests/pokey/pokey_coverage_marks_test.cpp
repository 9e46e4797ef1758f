// The model test's cases against the coverage marks at the fast paths' boundaries
// (pokey_coverage_marks.h), on the emulator built with them: with every path on, the cases
// must pass each mark, so that a change that leaves a path or one of its ends unreached by
// the model test fails here; with every path off, they must pass none, since that is the
// plain event loop.
#include <gtest/gtest.h>

#include <memory>

#include "model_cases.h"
#include "pokey_coverage_marks.h"
#include "pokey_fast_paths.h"
#include "song_random.h"

namespace {

// Marks of the plain loop itself, which every set of paths passes.
bool OfThePlainLoop(int mark) {
  return mark == kMarkRestartOfZero || mark == kMarkSse41Call || mark == kMarkSse2Call;
}

struct PokeyDeleter {
  void operator()(PokeyState* pokey) const { DeletePokeyState(pokey); }
};

// Each case on a state of its own, as the model test runs it.
void RunEveryCase(uint32_t paths) {
  for (std::atomic<uint64_t>& count : CoverageMarkCounts) count = 0;
  for (const ModelCase& param : kModelCases) {
    SCOPED_TRACE(ModelCaseName(param));
    // The C library's kind, whose draws the scripted rand() gives.
    SongRandom random = MakeSongRandom(RandomKind::kLibraryRand);
    const std::unique_ptr<PokeyState, PokeyDeleter> pokey{NewPokeyState(&random)};
    ASSERT_NE(pokey, nullptr);
    // The mix alone, and with the channels' levels beside it.
    for (const bool channel_levels : {false, true}) {
      RunModelCase(*pokey, param, paths, channel_levels);
      ASSERT_FALSE(::testing::Test::HasFailure());
    }
  }
}

TEST(CoverageMarks, WithEveryPathTheModelCasesPassEachMark) {
  RunEveryCase(kAllFastPaths);
  __builtin_cpu_init();
  const bool sse41 = __builtin_cpu_supports("sse4.1") != 0;
  for (int mark = 0; mark < kCoverageMarks; ++mark) {
    if (mark == (sse41 ? kMarkSse2Call : kMarkSse41Call)) continue;
    EXPECT_GT(CoverageMarkCounts[mark].load(), 0u) << kCoverageMarkNames[mark];
  }
}

TEST(CoverageMarks, WithNoPathTheModelCasesRunThePlainLoopOnSse2) {
  RunEveryCase(kNoFastPaths);
  for (int mark = 0; mark < kCoverageMarks; ++mark) {
    if (OfThePlainLoop(mark)) continue;
    EXPECT_EQ(CoverageMarkCounts[mark].load(), 0u) << kCoverageMarkNames[mark];
  }
  EXPECT_GT(CoverageMarkCounts[kMarkSse2Call].load(), 0u);
  EXPECT_EQ(CoverageMarkCounts[kMarkSse41Call].load(), 0u);
  EXPECT_GT(CoverageMarkCounts[kMarkRestartOfZero].load(), 0u);
}

}  // namespace
