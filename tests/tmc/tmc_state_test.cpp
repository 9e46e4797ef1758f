// Player states as objects: a new state is a player with nothing loaded, states played in turn
// keep to themselves, and deleting a state frees all it holds. This binary counts the blocks
// that operator new hands out, so that a leak shows in every build, not only under the leak
// checker.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "song_random.h"
#include "tmc_load_bytes.h"
#include "tmc_player.h"
#include "tmc_song_writer.h"
#include "tmc_state.h"
#include "tmc_test_state.h"

namespace {

std::atomic<long> live_blocks{0};

void* CountedAllocation(std::size_t size) noexcept {
  void* const block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) live_blocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void CountedRelease(void* block) noexcept {
  if (block == nullptr) return;
  live_blocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  void* const block = CountedAllocation(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void operator delete(void* block) noexcept {
  CountedRelease(block);
}
void operator delete[](void* block) noexcept {
  CountedRelease(block);
}
void operator delete(void* block, std::size_t) noexcept {
  CountedRelease(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  CountedRelease(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  CountedRelease(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  CountedRelease(block);
}

namespace {

std::string GoldenSong(const std::string& name) {
  return GoldenDir() + "/" + name;
}

// The golden register trace of a song played alone from a fresh start.
std::vector<std::string> GoldenTrace(const std::string& name) {
  std::istringstream text(ReadFileText(GoldenSong(name) + ".regs.txt"));
  std::vector<std::string> trace;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty()) trace.push_back(line);
  }
  return trace;
}

TEST(TmcState, NeedsAGenerator) {
  EXPECT_EQ(tmc_NewState(nullptr), nullptr);
  tmc_DeleteState(nullptr);  // does nothing
}

TEST(TmcState, NewStateHasNothingLoaded) {
  TmcSongState song;
  const TmcState& s = song.s;
  EXPECT_STREQ(tmc_GetSongName(s), "none");
  EXPECT_EQ(tmc_GetFPJ(s), 1);
  EXPECT_EQ(tmc_GetRealSongLengthInMs(s), 0);
  EXPECT_EQ(tmc_GetRealSongLength(s), 0);
  const std::array<uint8_t, 18> silent{};
  EXPECT_EQ(TmcRegisters(s), silent);
  // Without a module there is no line to play.
  EXPECT_EQ(tmc_PlayerCall(song.s), -1);
  tmc_MakeJumpToMs(song.s, 5000);
  EXPECT_EQ(tmc_PlayerCall(song.s), -1);
  EXPECT_EQ(TmcRegisters(s), silent);
}

struct InterleaveCase {
  const char* what;
  const char* first;
  const char* second;
  int first_calls;  // calls of each song per turn
  int second_calls;
};
void PrintTo(const InterleaveCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcInterleaved : public testing::TestWithParam<InterleaveCase> {};

// One song of a pair: its state, and the trace lines of the calls that returned 0.
struct TracedSong {
  TmcSongState state;
  std::vector<std::string> trace;
  bool ended = false;
  void Turn(int calls) {
    for (int k = 0; k < calls && !ended; ++k) {
      ended = tmc_PlayerCall(state.s) < 0;
      if (!ended) trace.push_back(TmcTraceLine(state.s));
    }
  }
};

TEST_P(TmcInterleaved, EachStatePlaysAsIfAlone) {
  const InterleaveCase& c = GetParam();
  TracedSong first;
  TracedSong second;
  ASSERT_EQ(tmc_LoadFile(first.state.s, GoldenSong(c.first).c_str()), 0);
  ASSERT_EQ(tmc_LoadFile(second.state.s, GoldenSong(c.second).c_str()), 0);
  tmc_Reset(first.state.s);
  tmc_Reset(second.state.s);
  while (!first.ended || !second.ended) {
    first.Turn(c.first_calls);
    second.Turn(c.second_calls);
  }
  EXPECT_EQ(first.trace, GoldenTrace(c.first));
  EXPECT_EQ(second.trace, GoldenTrace(c.second));
}

// The full songs draw in their random frequency commands (FullSongsDraw): a generator shared
// between the two states, or one module's tables read for the other, would show in the traces.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TmcInterleaved,
    testing::Values(
        InterleaveCase{"two_full_songs", "tmc_1001_full.tmc", "tmc_1005_full.tmc", 1, 1},
        InterleaveCase{"joins_thrice_per_fast", "tmc_1003_joins.tm8", "tmc_1008_fast.tmc", 3, 1},
        InterleaveCase{"one_song_twice", "tmc_1001_full.tmc", "tmc_1001_full.tmc", 1, 2},
        InterleaveCase{"tones_and_full_seven", "tmc_1002_tones.tmc", "tmc_1005_full.tmc", 1, 7}),
    [](const testing::TestParamInfo<InterleaveCase>& c) { return std::string(c.param.what); });

TEST(TmcState, FullSongsDraw) {
  const SongRandom fresh = MakeSongRandom(RandomKind::kFresh);
  for (const char* name : {"tmc_1001_full.tmc", "tmc_1005_full.tmc"}) {
    TracedSong song;
    ASSERT_EQ(tmc_LoadFile(song.state.s, GoldenSong(name).c_str()), 0);
    tmc_Reset(song.state.s);
    song.Turn(100000);
    EXPECT_NE(std::memcmp(song.state.random.words, fresh.words, sizeof fresh.words), 0) << name;
  }
}

TEST(TmcState, ALibraryRandStateDrawsBesideAStateOfItsOwn) {
  // ctest runs this in a process of its own, so rand() starts from its unseeded sequence, as
  // the golden trace's did; the state of its own starts its generator at the same place.
  SongRandom library = MakeSongRandom(RandomKind::kLibraryRand);
  OwnedTmcState on_rand{tmc_NewState(&library)};
  TracedSong own;
  ASSERT_EQ(tmc_LoadFile(own.state.s, GoldenSong("tmc_1001_full.tmc").c_str()), 0);
  const std::vector<uint8_t> bytes = ReadFileBytes(GoldenSong("tmc_1005_full.tmc"));
  ASSERT_EQ(tmc_LoadBytes(*on_rand, bytes.data(), bytes.size()), 0);
  tmc_Reset(own.state.s);
  tmc_Reset(*on_rand);
  std::vector<std::string> rand_trace;
  while (!own.ended) {
    own.Turn(1);
    if (tmc_PlayerCall(*on_rand) == 0) rand_trace.push_back(TmcTraceLine(*on_rand));
  }
  while (tmc_PlayerCall(*on_rand) == 0) rand_trace.push_back(TmcTraceLine(*on_rand));
  EXPECT_EQ(own.trace, GoldenTrace("tmc_1001_full.tmc"));
  EXPECT_EQ(rand_trace, GoldenTrace("tmc_1005_full.tmc"));
}

struct DeleteCase {
  const char* what;
  const char* song;  // in the golden or hostile folder; null for none
  int calls;         // played before the delete
  int32_t seek_ms;   // a seek before the delete, or -1
};
void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.what;
}

class TmcDelete : public testing::TestWithParam<DeleteCase> {};

TEST_P(TmcDelete, FreesEverythingTheStateHolds) {
  const DeleteCase& c = GetParam();
  const std::string path = c.song == nullptr ? std::string() : SharedDir() + "/" + c.song;
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  const long before = live_blocks.load();
  TmcState* const state = tmc_NewState(&random);
  ASSERT_NE(state, nullptr);
  if (c.song != nullptr) tmc_LoadFile(*state, path.c_str());
  tmc_Reset(*state);
  for (int k = 0; k < c.calls; ++k) tmc_PlayerCall(*state);
  if (c.seek_ms >= 0) tmc_MakeJumpToMs(*state, c.seek_ms);
  tmc_DeleteState(state);
  EXPECT_EQ(live_blocks.load(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmcDelete,
    testing::Values(DeleteCase{"nothing_loaded", nullptr, 0, -1},
                    DeleteCase{"loaded", "golden/tmc_1001_full.tmc", 0, -1},
                    DeleteCase{"played_and_sought", "golden/tmc_1003_joins.tm8", 500, 3000},
                    DeleteCase{"refused", "hostile/tmc_short_block.tmc", 0, -1},
                    DeleteCase{"bounded_reads", "hostile/tmc_pattern_outside.tmc", 200, 1000}),
    [](const testing::TestParamInfo<DeleteCase>& c) { return std::string(c.param.what); });

TEST(TmcState, FreeThenLoadAgainInTheSameState) {
  TmcSongState song;
  const std::string path = GoldenSong("tmc_1002_tones.tmc");
  const long before = live_blocks.load();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(tmc_LoadFile(song.s, path.c_str()), 0);
    EXPECT_EQ(tmc_LoadFile(song.s, path.c_str()), -1) << "a module is already loaded";
    tmc_Free(song.s);
    EXPECT_EQ(live_blocks.load(), before) << "round " << round;
  }
}

}  // namespace
