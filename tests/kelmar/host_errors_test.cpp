// kelmar's errors: one clear line on standard error naming the file and the reason, a
// non-zero exit status, and no output file left behind.
#include <gtest/gtest.h>

#include "golden.h"
#include "kelmar_run.h"

namespace {

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(KelmarErrors, BadSongsGiveOneLineNamingTheFileAndTheReason) {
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
  EXPECT_TRUE(out.Files().empty());
}

TEST(KelmarErrors, AnOutputThatCannotBeWrittenLeavesNoFile) {
  const std::string song = GoldenDir() + "/mpt_1002_tones.mpt";
  TempDir out;
  const HostRun missing_dir = RunKelmar({"render", song, "-o", out / "no/such/dir/song.wav"});
  EXPECT_NE(missing_dir.status, 0);
  EXPECT_EQ(missing_dir.err,
            "kelmar: " + (out / "no/such/dir/song.wav") + ": cannot write output\n");

  const HostRun unknown = RunKelmar({"render", song, "-o", out / "song.mp3"});
  EXPECT_NE(unknown.status, 0);
  EXPECT_EQ(Lines(unknown.err), 1u);
  EXPECT_NE(unknown.err.find("song.mp3"), std::string::npos);
  EXPECT_TRUE(out.Files().empty());
}

TEST(KelmarErrors, UsageMistakesAndHelp) {
  const std::string song = GoldenDir() + "/mpt_1002_tones.mpt";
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
  for (int i = 0; i < 5; ++i) end = trace.find('\n', end) + 1;
  EXPECT_EQ(run.out, trace.substr(0, end));
}

}  // namespace
