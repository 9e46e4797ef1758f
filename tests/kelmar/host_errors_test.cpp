// kelmar's errors: one clear line on standard error naming the file and the reason, a
// non-zero exit status, and no output file left behind; numbers refused on the command line
// with their range, standard output checked as every command ends, song files that are no
// regular files refused before anything waits on them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "golden.h"
#include "kelmar_run.h"

namespace {

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1. A
// check for one line therefore also needs that line to be ended.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each of the four files goes through four command forms, 16 runs in all, and the expected text is
// built from the file alone. The wording must therefore be the same whichever subcommand meets the
// bad song.
TEST(KelmarErrors, BadSongsGiveOneLineNamingTheFileAndTheReason) {
  // This file exists and has content, so the extension is what the message has to be about, unlike
  // the missing path below.
  TempSong foreign({0xff, 0xff, 1, 2, 3, 4}, ".mod");
  const std::string missing = "/no/such/folder/song.tmc";
  const std::string bad = HostileDir() + "/bad_signature.mpt";
  const std::string empty = HostileDir() + "/empty_file.tmc";
  struct Case {
    std::string file;
    const char* reason;
  };
  // The empty file shares its reason with the wrong signature: having no bytes at all is reported
  // as not being a song, not as a failure to read.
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
      // Compared whole, so a second line, a usage hint or a missing newline fails as well.
      EXPECT_EQ(run.err, expected);
      EXPECT_TRUE(run.out.empty());
    }
  }
  // Checked once after the loops: every render was given the same path in this folder and nothing
  // here deletes it, so a file left by an earlier run would still show.
  EXPECT_TRUE(out.Files().empty());
}

TEST(KelmarErrors, AnOutputThatCannotBeWrittenLeavesNoFile) {
  const std::string song = GoldenDir() + "/mpt_1002_tones.mpt";
  TempDir out;
  // The parent folders do not exist and must not be created on the way; the reason at the end of
  // the message is the system's text for that.
  const HostRun missing_dir = RunKelmar({"render", song, "-o", out / "no/such/dir/song.wav"});
  EXPECT_NE(missing_dir.status, 0);
  EXPECT_EQ(missing_dir.err, "kelmar: " + (out / "no/such/dir/song.wav") +
                                 ": cannot write output: No such file or directory\n");

  const HostRun unknown = RunKelmar({"render", song, "-o", out / "song.aiff"});
  EXPECT_NE(unknown.status, 0);
  // Only the count of lines and the file name are held fixed here, so the wording of this refusal
  // may change freely.
  EXPECT_EQ(Lines(unknown.err), 1u);
  EXPECT_NE(unknown.err.find("song.aiff"), std::string::npos);
  EXPECT_TRUE(out.Files().empty());
}

// Mistakes must give a non-zero status and some text on standard error, while help that was asked
// for is a success and goes to standard output.
TEST(KelmarErrors, UsageMistakesAndHelp) {
  const std::string song = GoldenDir() + "/mpt_1002_tones.mpt";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"frobnicate"},
        std::vector<std::string>{"render", song},
        std::vector<std::string>{"render", song, song, "-o", "x.wav"},
        std::vector<std::string>{"render", song, "-o", "x.wav", "--max-seconds", "-1"},
        std::vector<std::string>{"regs"}}) {
    const HostRun run = RunKelmar(arguments);
    // The first case has no arguments at all, so arguments[0] may only be read after the check for
    // empty.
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
  // After each turn end is the index just past a newline. For a trace starting "ab\ncd\n" it goes
  // 0, 3, 6, so after five turns it is the length of the first five lines with their newlines.
  for (int i = 0; i < 5; ++i) end = trace.find('\n', end) + 1;
  EXPECT_EQ(run.out, trace.substr(0, end));
}

}  // namespace

namespace {

// Forks by itself instead of calling RunKelmar, because the signal has to be sent by process id
// while the render is still running.
TEST(KelmarErrors, AnInterruptedRenderLeavesNoFileBehind) {
  // A song of more than 20 minutes renders for about a second.
  const std::string song = HostileDir() + "/mpt_all_ff.mpt";
  TempDir out;
  const std::string output = out / "long.wav";
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(KELMAR_HOST_PATH, "kelmar", "render", song.c_str(), "-o", output.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the copy of the test process without running its
    // exit handlers or flushing output buffers inherited from the parent.
    _exit(127);
  }
  // Must come before the kill below: a failed fork gives -1, and kill with -1 signals every
  // process the user may signal.
  ASSERT_GT(child, 0);
  // Interrupt once the temporary file exists, that is, while the song renders.
  for (int waited = 0; waited < 5000 && out.Files().empty(); waited += 2) usleep(2000);
  // Ends the test if nothing appeared in about 5 s (2500 sleeps of 2 ms), and guards the index 0
  // on the next line.
  ASSERT_FALSE(out.Files().empty());
  // While the song renders, the file must stand under some other name, so that whoever sees the
  // final name finds a finished render.
  EXPECT_NE(out.Files()[0], "long.wav");
  kill(child, SIGINT);
  int status = 0;
  // Waiting for the child comes before looking at the folder; otherwise its removal of the
  // temporary file might still be under way.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Death by the signal and a non-zero exit are both accepted; only a normal exit with status 0 is
  // refused.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(out.Files().empty()) << out.Files()[0];
}

}  // namespace

namespace {

TEST(KelmarErrors, NumbersOutsideWhatAnOptionMeansAreRefusedNamingTheOptionAndItsRange) {
  const std::string song = GoldenDir() + "/mpt_1002_tones.mpt";
  // 2147483 is the largest whole number of seconds whose milliseconds fit a 32-bit int: 2147483000
  // is below 2147483647, while 2147484000 is above it.
  const std::string seek = " is not a number from 0 to 2147483 (seconds)\n";
  // This range has no upper end, so render takes --max-seconds 1e300 below. The same value given
  // to play is refused with the seek range instead.
  const std::string limit = " is not a number of 0 or more (seconds)\n";
  const std::string quality = " is not a number from 0 to 10\n";
  const std::string jobs = " is not a whole number from 1 to 4096\n";
  const std::string calls = " is not a whole number from 0 to 9223372036854775807\n";
  TempDir out;
  const std::vector<std::string> render = {"render", song, "-o", out / "song.wav"};
  const std::vector<std::string> play = {"play", song};
  const std::vector<std::string> regs = {"regs", song};
  struct Command {
    // Points at one of the three vectors above, which must outlive the table; the loop copies the
    // vector before adding the option.
    const std::vector<std::string>* start;
    std::string option, value, error;
  };
  for (const Command& c :
       {// The module takes its position in int milliseconds: these wrapped or read as 0.
        Command{&render, "--start", "2147484", seek},
        Command{&render, "--start", "1e9", seek},
        Command{&render, "--start", "1e16", seek},
        Command{&render, "--start", "1e300", seek},
        Command{&render, "--start", "nan", seek},
        Command{&render, "--start", "inf", seek},
        Command{&render, "--start", "-1", seek},
        Command{&render, "--start", "ten", seek},
        Command{&render, "--max-seconds", "nan", limit},
        Command{&render, "--max-seconds", "inf", limit},
        Command{&render, "--max-seconds", "-0.5", limit},
        Command{&render, "--fade", "nan", limit},
        Command{&render, "--fade", "-inf", limit},
        Command{&render, "--quality", "nan", quality},
        Command{&render, "--quality", "10.5", quality},
        Command{&render, "--quality", "-1", quality},
        Command{&render, "-j", "0", jobs},
        Command{&render, "-j", "4097", jobs},
        Command{&render, "--jobs", "1.5", jobs},
        Command{&render, "-j", "99999999999", jobs},
        Command{&play, "--start", "nan", seek},
        Command{&play, "--max-seconds", "1e300", seek},
        Command{&regs, "--max-calls", "-1", calls},
        Command{&regs, "--max-calls", "99999999999999999999", calls},
        Command{&regs, "--max-calls", "1e3", calls}}) {
    std::vector<std::string> arguments = *c.start;
    arguments.insert(arguments.end(), {c.option, c.value});
    SCOPED_TRACE(arguments[0] + " " + c.option + " " + c.value);
    // The dummy audio driver keeps the play cases off real sound hardware, should a number be let
    // through.
    const HostRun run = RunKelmar(arguments, "", {"SDL_AUDIODRIVER=dummy"});
    EXPECT_NE(run.status, 0);
    // The error names the long option even when the short one was typed.
    const std::string name = c.option == "-j" ? "--jobs" : c.option;
    // Only the first line is compared, so more text may follow it. Without any newline, find gives
    // npos, adding 1 wraps to 0, and the empty string fails the comparison.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), name + ": " + c.value + c.error);
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_TRUE(out.Files().empty());

  // The ends of each range are numbers like any other.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--start", "2147483"}, std::vector<std::string>{"--quality", "10"},
        std::vector<std::string>{"--quality", "0", "--max-seconds", "0", "--fade", "0"},
        std::vector<std::string>{"-j", "4096", "--max-seconds", "1e300"}}) {
    // These check the exit status alone: a start far past the song's end, or a limit of 0 seconds,
    // still has to count as a successful render.
    std::vector<std::string> arguments = render;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra[0] + " " + extra[1]);
    const HostRun run = RunKelmar(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

TEST(KelmarErrors, OutputThatCannotReachStandardOutputFailsEveryCommand) {
  const std::string song = GoldenDir() + "/tmc_1002_tones.tmc";
  HostRunSetup full;
  // Opening /dev/full works and writing to it fails for lack of space. Output short enough to stay
  // in a buffer, such as a single traced call, meets the error only when flushed, so a command
  // must check that before choosing its exit status.
  full.out_path = "/dev/full";
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Commands that print text blame standard output, whereas a render to "-" reports it like any
  // other output file, under the name it was given.
  const std::string reason = "kelmar: standard output: No space left on device\n";
  for (const Case& c : {Case{{"info", song}, reason}, Case{{"info", "--json", song, song}, reason},
                        Case{{"regs", song}, reason},
                        Case{{"regs", "--max-calls", "1", song}, reason}, Case{{"--help"}, reason},
                        Case{{"info", "--help"}, reason}, Case{{"render", "--help"}, reason},
                        Case{{"play", "--help"}, reason}, Case{{"regs", "--help"}, reason},
                        Case{{"render", song, "-o", "-", "--format", "wav", "--max-seconds", "1"},
                             "kelmar: -: cannot write output: No space left on device\n"}}) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    const HostRun run = RunKelmarWith(full, c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error);
  }
}

// The paths carry song extensions and differ from ordinary songs in their file type, which is what
// the message must name.
TEST(KelmarErrors, ASongThatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
  TempDir songs;
  const std::string fifo = songs / "fifo.tmc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = songs / "folder.mpt";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::vector<std::string> paths = {fifo, folder};
  const std::string device = songs / "device.tm8";
  // Making a device node usually needs privileges, so this path joins the list only if mknod
  // succeeds; otherwise the test goes on with the FIFO and the folder.
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) paths.push_back(device);
  TempDir out;
  HostRunSetup setup;
  setup.timeout_seconds = 20;  // a FIFO opened for reading waits for a writer for good
  for (const std::string& path : paths) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"info", path}, std::vector<std::string>{"info", "--json", path},
          std::vector<std::string>{"regs", path},
          std::vector<std::string>{"render", path, "-o", out / "song.wav"}}) {
      SCOPED_TRACE(arguments[0] + " " + path);
      const HostRun run = RunKelmarWith(setup, arguments);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "kelmar: " + path + ": not a regular file\n");
    }
  }
  EXPECT_TRUE(out.Files().empty());
}

}  // namespace
