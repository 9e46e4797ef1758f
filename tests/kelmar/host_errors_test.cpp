// kelmar's errors: one clear line on standard error naming the file and the reason, a
// non-zero exit status, and no output file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "golden.h"
#include "kelmar_run.h"

namespace {

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(KelmarErrors, BadSongsGiveOneLineNamingTheFileAndTheReason) {
  // The contents do not matter here: the expected reason is the extension alone, while the two
  // hostile files below have a known extension and are refused for what they hold.
  TempSong foreign({0xff, 0xff, 1, 2, 3, 4}, ".mod");
  const std::string missing = "/no/such/folder/song.tmc";
  const std::string bad = HostileDir() + "/bad_signature.mpt";
  const std::string empty = HostileDir() + "/empty_file.tmc";
  struct Case {
    std::string file;
    const char* reason;
  };
  const Case cases[] = {{missing, "no such file"},
                        {foreign.name(), "unrecognised extension"},
                        {bad, "not a TMC/MPT song"},
                        {empty, "not a TMC/MPT song"}};
  TempDir out;
  for (const Case& c : cases) {
    // The whole of standard error is compared with this, so a second line, a missing newline or a
    // different wording between subcommands fails.
    const std::string expected = "kelmar: " + c.file + ": " + c.reason + "\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"info", c.file},
          std::vector<std::string>{"info", "--json", c.file},
          std::vector<std::string>{"regs", c.file},
          std::vector<std::string>{"render", c.file, "-o", out / "song.wav"}}) {
      SCOPED_TRACE(arguments[0] + " " + c.file);
      const HostRun run = RunKelmar(arguments);
      EXPECT_NE(run.status, 0);
      EXPECT_EQ(run.err, expected);
      EXPECT_TRUE(run.out.empty());
    }
  }
  // One folder serves every case, so a file left by any of the four failed renders shows up here.
  EXPECT_TRUE(out.Files().empty());
}

TEST(KelmarErrors, AnOutputThatCannotBeWrittenLeavesNoFile) {
  const std::string song = GoldenDir() + "/mpt_1002_tones.mpt";
  TempDir out;
  const HostRun missing_dir = RunKelmar({"render", song, "-o", out / "no/such/dir/song.wav"});
  EXPECT_NE(missing_dir.status, 0);
  // The ending is the system's text for ENOENT: the missing folders are reported, not created.
  EXPECT_EQ(missing_dir.err, "kelmar: " + (out / "no/such/dir/song.wav") +
                                 ": cannot write output: No such file or directory\n");

  const HostRun unknown = RunKelmar({"render", song, "-o", out / "song.aiff"});
  EXPECT_NE(unknown.status, 0);
  EXPECT_EQ(Lines(unknown.err), 1u);
  EXPECT_NE(unknown.err.find("song.aiff"), std::string::npos);
  EXPECT_TRUE(out.Files().empty());
}

TEST(KelmarErrors, UsageMistakesAndHelp) {
  const std::string song = GoldenDir() + "/mpt_1002_tones.mpt";
  // In order: no subcommand, an unknown one, a render without an output, two songs for one output
  // file, a negative limit, and no song to trace.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"frobnicate"},
        std::vector<std::string>{"render", song},
        std::vector<std::string>{"render", song, song, "-o", "x.wav"},
        std::vector<std::string>{"render", song, "-o", "x.wav", "--max-seconds", "-1"},
        std::vector<std::string>{"regs"}}) {
    const HostRun run = RunKelmar(arguments);
    EXPECT_NE(run.status, 0) << (arguments.empty() ? "" : arguments[0]);
    EXPECT_FALSE(run.err.empty());
  }
  for (const char* command : {"info", "render", "play", "regs"}) {
    SCOPED_TRACE(command);
    const HostRun run = RunKelmar({command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage"), std::string::npos);
  }
}

TEST(KelmarErrors, RegsStopsAfterMaxCalls) {
  const HostRun run = RunKelmar({"regs", "--max-calls", "5", "tmc_1001_full.tmc"}, GoldenDir());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string trace = ReadFileText(GoldenDir() + "/tmc_1001_full.tmc.regs.txt");
  size_t end = 0;
  // Each step moves end just past the next newline, so after five steps it is the length of the
  // first five lines; for "a\nb\n" it would go 0, 2, 4.
  for (int i = 0; i < 5; ++i) end = trace.find('\n', end) + 1;
  EXPECT_EQ(run.out, trace.substr(0, end));
}

}  // namespace

namespace {

TEST(KelmarErrors, AnInterruptedRenderLeavesNoFileBehind) {
  // A song of more than 20 minutes renders for about a second.
  const std::string song = HostileDir() + "/mpt_all_ff.mpt";
  TempDir out;
  const std::string output = out / "long.wav";
  // Started by hand because the test needs the process id to signal the render while it is still
  // running.
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(KELMAR_HOST_PATH, "kelmar", "render", song.c_str(), "-o", output.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the child from flushing the test's copied buffers
    // or running its exit handlers.
    _exit(127);
  }
  ASSERT_GT(child, 0);
  // Interrupt once the temporary file exists, that is, while the song renders.
  for (int waited = 0; waited < 5000 && out.Files().empty(); waited += 2) usleep(2000);
  ASSERT_FALSE(out.Files().empty());
  EXPECT_NE(out.Files()[0], "long.wav");
  kill(child, SIGINT);
  int status = 0;
  // Waiting comes before the folder is checked, since the child may still be removing its file
  // until it has ended.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Death by the signal and a non-zero exit both pass; only a normal exit with status 0 fails.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The message is evaluated only on failure, when the list has a first element.
  EXPECT_TRUE(out.Files().empty()) << out.Files()[0];
}

}  // namespace
