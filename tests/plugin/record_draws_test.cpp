// The module record draws on the C library's rand(), one call a draw and nothing else, so that
// a host thread drawing at the same time gets its share of glibc's one sequence: every value
// anybody draws is the next of that sequence, and the calls add up.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "golden.h"
#include "song_random.h"
#include "test_host.h"

namespace {

std::mutex DrawsLock;
std::vector<int> DrawLog;  // every value rand() gave, in the order it gave them

bool HasEnded(const std::vector<Event>& events) {
  return CountOf(events, Call::kPostMessage) > 0;
}

size_t PlayToTheEnd(const char* song) {
  In_Module* module = FreshModule();
  PlayingPolls = 0;
  const size_t before = [] {
    std::lock_guard<std::mutex> lock(DrawsLock);
    return DrawLog.size();
  }();
  EXPECT_EQ(module->Play((GoldenDir() + "/" + song).c_str()), 0);
  EXPECT_TRUE(WaitFor(HasEnded, 60000));
  module->Stop();
  std::lock_guard<std::mutex> lock(DrawsLock);
  return DrawLog.size() - before;
}

}  // namespace

// Stands in for the C library's rand() in this executable (which exports it, so the module
// loaded beside it calls it too), passing every call on to the real one.
extern "C" int rand() {
  using Rand = int (*)();
  static const auto real = reinterpret_cast<Rand>(dlsym(RTLD_NEXT, "rand"));
  std::lock_guard<std::mutex> lock(DrawsLock);
  const int value = real();
  DrawLog.push_back(value);
  return value;
}

TEST(RecordDraws, AHostThreadDrawingMeanwhileGetsItsShareOfTheOneSequence) {
  const size_t song_draws = PlayToTheEnd("tmc_1002_tones.tmc");
  ASSERT_GT(song_draws, 1000u);

  std::atomic<bool> playing{true};
  std::atomic<size_t> host_draws{0};
  std::thread host([&] {
    while (playing) {
      rand();
      ++host_draws;
    }
  });
  const size_t both = PlayToTheEnd("tmc_1002_tones.tmc");
  playing = false;
  host.join();
  const size_t after = host_draws;  // the host drew after the song ended, too
  std::lock_guard<std::mutex> lock(DrawsLock);
  EXPECT_GE(both, song_draws);
  EXPECT_EQ(DrawLog.size(), 2 * song_draws + after);
  SongRandom glibc = MakeSongRandom(RandomKind::kFresh);
  for (size_t i = 0; i < DrawLog.size(); ++i) {
    ASSERT_EQ(static_cast<uint32_t>(DrawLog[i]), StepSongRandom(glibc)) << "draw " << i;
  }
}
