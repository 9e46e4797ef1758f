// A render of several songs (-d) ended by a signal to its own process alone: every worker it
// started ends with it, removing its temporary file, and no output appears afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "golden.h"
#include "kelmar_run.h"

namespace {

// Reaps the test's children that are not the one given; whether none is left within seconds.
bool AllOrphansEnd(double seconds) {
  return WaitUntil(
      [] {
        for (;;) {
          const pid_t child = waitpid(-1, nullptr, WNOHANG);
          if (child > 0) continue;
          return child < 0 && errno == ECHILD;
        }
      },
      seconds);
}

TEST(KelmarBatch, WorkersEndWithTheirParentWhateverEndsIt) {
  // The workers that lose their parent come to the test, which can then tell when they end.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // Songs of 20 minutes that take seconds each as Ogg Vorbis; more of them than run at once.
  const std::vector<uint8_t> song = ReadFileBytes(HostileDir() + "/mpt_all_ff.mpt");
  std::vector<std::unique_ptr<TempSong>> songs;
  for (int i = 0; i < 5; ++i) songs.push_back(std::make_unique<TempSong>(song, ".mpt"));
  for (const int signal_number : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir out;
    std::vector<std::string> arguments = {"render", "-d",       out.path(), "-j",
                                          "3",      "--format", "ogg",      "--no-progress"};
    for (const auto& each : songs) arguments.push_back(each->name());
    // Its own process group, so that whatever outlives a failed check is killed with it.
    BackgroundKelmar batch(arguments, true);
    // Three temporary files: three songs rendering.
    ASSERT_TRUE(WaitUntil([&] { return out.Files().size() == 3; }, 30)) << out.Files().size();
    const pid_t group = batch.pid();
    ASSERT_GT(group, 1);
    kill(group, signal_number);
    const HostRun ended = batch.Wait();
    EXPECT_EQ(ended.signal, signal_number);
    EXPECT_TRUE(AllOrphansEnd(10));
    EXPECT_EQ(out.Files(), std::vector<std::string>{});
    kill(-group, SIGKILL);  // when a worker is still there
    AllOrphansEnd(10);
  }
}

}  // namespace
