// A render of several songs (-d) ended by a signal to its own process alone: its songs end with
// it, whether they render on its threads (whose temporary files its sweeper removes) or, with
// --record, in worker processes of its own (which end with it, removing theirs), and no output
// appears afterwards.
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
    for (const char* way : {"", "--record"}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " " + way);
      TempDir out;
      std::vector<std::string> arguments = {"render", "-d",       out.path(), "-j",
                                            "3",      "--format", "ogg",      "--no-progress"};
      if (*way != '\0') arguments.push_back(way);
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
}

}  // namespace
