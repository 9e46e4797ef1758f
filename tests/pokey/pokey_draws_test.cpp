// The event loop's draws against rand() itself: the same values in the same order, and rand()
// going on after a call exactly where the draws left it, whichever generator the C library
// has been set to. This executable keeps the C library's rand(), unlike the other pokey tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "pokey_draws.h"

namespace {

struct GeneratorCase {
  const char* name;
  size_t state_bytes;  // for initstate(); 0 keeps the generator that srand() seeds
  bool taken_over;     // whether the loop runs the generator itself
};

// glibc picks the generator by the size of the state: under 32 bytes the linear one, then the
// additive ones of 7, 15, 31 and 63 words.
const GeneratorCase kGenerators[] = {
    {"seeded_default", 0, true}, {"additive_7", 32, true},   {"additive_15", 64, true},
    {"additive_31", 128, true},  {"additive_63", 256, true}, {"linear", 8, false},
};

class DrawsTest : public testing::TestWithParam<GeneratorCase> {
 protected:
  void SetUp() override { saved_ = setstate(stand_by_); }
  void TearDown() override { setstate(saved_); }

  // The same generator and seed every time.
  void Start(unsigned seed) {
    if (GetParam().state_bytes == 0) {
      setstate(saved_);
      srand(seed);
    } else {
      initstate(seed, state_, GetParam().state_bytes);
    }
  }

  alignas(8) char state_[256] = {};

 private:
  alignas(8) char stand_by_[128] = {3};  // a valid state while the test owns the generator
  char* saved_ = nullptr;
};

TEST_P(DrawsTest, DrawsAreRandsSequenceAndRandContinuesAfterThem) {
  for (unsigned seed : {1u, 12345u, 0xDEADBEEFu}) {
    Start(seed);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 700; ++i) expected.push_back(static_cast<uint32_t>(rand()));

    Start(seed);
    std::vector<uint32_t> got;
    // Calls of the loop of several lengths, with rand() drawn between them as the players do.
    for (int length : {1, 0, 200, 3, 63, 64, 128}) {
      for (int i = 0; i < length; ++i) got.push_back(DrawRandom());
      EndDraws();
      got.push_back(static_cast<uint32_t>(rand()));
    }
    while (got.size() < expected.size()) got.push_back(static_cast<uint32_t>(rand()));
    EXPECT_EQ(got, expected) << "seed " << seed;
  }
}

TEST_P(DrawsTest, TakesTheStateOverOnlyWhereItCan) {
  Start(7);
  DrawRandom();
#if defined(__GLIBC__)
  EXPECT_EQ(Draws.mode == kDrawsTakenOver, GetParam().taken_over);
#else
  EXPECT_EQ(Draws.mode, kDrawsByCall);
#endif
  EndDraws();
  EXPECT_EQ(Draws.mode, kDrawsFree);
}

INSTANTIATE_TEST_SUITE_P(Generators, DrawsTest, testing::ValuesIn(kGenerators),
                         [](const auto& generator) { return std::string(generator.param.name); });

#if defined(__GLIBC__)
TEST(DrawsCheck, FindsGlibcsOwnRandHere) {
  EXPECT_TRUE(DrawsTakeOverLibraryState());
}

// The check of rand() at the first draw of a process copies and puts back only as much state as
// the generator has: a caller's initstate() buffer of 32 bytes is not read or written past, which
// the address sanitizer's build would report. In a process of its own, where the check has not
// run yet.
TEST(DrawsCheck, StaysInsideAShortState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr size_t kBytes = 32;  // the shortest additive state
        const std::unique_ptr<char[]> state(new char[kBytes]);
        char* const previous = initstate(3, state.get(), kBytes);
        const uint32_t drawn = DrawRandom();
        EndDraws();
        const uint32_t next = DrawRandom();
        EndDraws();
        initstate(3, state.get(), kBytes);
        const uint32_t expected = static_cast<uint32_t>(rand());
        const uint32_t expected_next = static_cast<uint32_t>(rand());
        setstate(previous);
        std::exit(drawn == expected && next == expected_next ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
