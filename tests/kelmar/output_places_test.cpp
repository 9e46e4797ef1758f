// Where kelmar render puts a file: a FIFO, a device or standard output is streamed into and
// stays what it is; a linked file is replaced where it is; the song itself, a folder and a
// terminal are refused; names of any length the folder takes work, under temporary names that
// a later render of the same output cleans up after a crash; a failed rename says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "golden.h"
#include "kelmar_run.h"

namespace {

constexpr const char* kFormats[] = {"wav", "flac", "ogg", "opus", "mp3"};

std::string Golden(const char* name) {
  return GoldenDir() + "/" + name;
}

// A song that renders for seconds in the lossy formats: 20 minutes of silence.
std::string LongSong() {
  return HostileDir() + "/mpt_all_ff.mpt";
}

bool Lossless(const std::string& format) {
  return format == "wav" || format == "flac";
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A stream holds what a file of the same format holds: the same samples when lossless, about
// as many frames otherwise (a stream's MP3 has no tag that trims the encoder's padding).
void ExpectSameSound(const std::string& stream, const std::string& file,
                     const std::string& format) {
  const DecodedSound streamed = ReadDecodedSound(stream);
  const DecodedSound written = ReadDecodedSound(file);
  EXPECT_EQ(streamed.channels, written.channels);
  EXPECT_EQ(streamed.sample_rate, written.sample_rate);
  if (Lossless(format)) {
    EXPECT_EQ(streamed.samples, written.samples);
  } else {
    ASSERT_FALSE(written.samples.empty());
    EXPECT_NEAR(
        static_cast<double>(streamed.samples.size()) / static_cast<double>(written.samples.size()),
        1.0, 0.02);
  }
}

// Reads a FIFO on a thread of its own, without waiting for a writer to open it, until Take.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { Read(); }) {
    EXPECT_GE(fd_, 0) << path;
  }
  ~FifoReader() {
    if (thread_.joinable()) Take();
  }
  // Once the writer has ended: everything it wrote.
  std::string Take() {
    done_ = true;
    thread_.join();
    close(fd_);
    return bytes_;
  }

 private:
  void Read() {
    char buffer[65536];
    for (;;) {
      const ssize_t got = fd_ < 0 ? 0 : read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        bytes_.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 && done_) {
        return;  // no writer, and none to come: all it wrote has been read
      } else {
        usleep(1000);
      }
    }
  }
  int fd_;
  std::atomic<bool> done_{false};
  std::string bytes_;
  std::thread thread_;
};

TEST(KelmarOutputPlaces, AFifoIsStreamedIntoInEveryFormatAndStaysAFifo) {
  const std::string song = Golden("tmc_1002_tones.tmc");
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    TempDir out;
    const std::string extension = std::string(".") + format;
    ASSERT_EQ(
        RunKelmar({"render", song, "-o", out / ("file" + extension), "--max-seconds", "3"}).status,
        0);
    const std::string fifo = out / ("stream" + extension);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    HostRunSetup setup;
    setup.timeout_seconds = 60;
    const HostRun run = RunKelmarWith(setup, {"render", song, "-o", fifo, "--max-seconds", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    WriteText(out / ("streamed" + extension), reader.Take());
    struct stat status {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ExpectSameSound(out / ("streamed" + extension), out / ("file" + extension), format);
  }
}

TEST(KelmarOutputPlaces, StandardOutputTakesTheSoundInEveryFormat) {
  const std::string song = Golden("mpt_1002_tones.mpt");
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    TempDir out;
    const std::string file = out / (std::string("file.") + format);
    ASSERT_EQ(RunKelmar({"render", song, "-o", file, "--max-seconds", "2"}).status, 0);
    const HostRun run =
        RunKelmar({"render", song, "-o", "-", "--format", format, "--max-seconds", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string streamed = out / (std::string("streamed.") + format);
    WriteText(streamed, run.out);
    ExpectSameSound(streamed, file, format);
  }
  // Without --format nothing names the format.
  const HostRun unnamed = RunKelmar({"render", song, "-o", "-"});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_TRUE(unnamed.out.empty());
}

TEST(KelmarOutputPlaces, DevicesAreWrittenIntoNotReplaced) {
  TempDir out;
  struct Case {
    const char* name;
    unsigned minor;  // of the memory devices: 3 null, 7 full
    int status;
    const char* error;
  };
  for (const Case& c :
       {Case{"null.wav", 3, 0, ""},
        Case{"full.wav", 7, 1, ": cannot write output: No space left on device\n"}}) {
    SCOPED_TRACE(c.name);
    const std::string device = out / c.name;
    if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, c.minor)) != 0) {
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    const HostRun run = RunKelmar({"render", Golden("mpt_1002_tones.mpt"), "-o", device});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.status == 0 ? "" : "kelmar: " + device + c.error);
    struct stat status {};
    ASSERT_EQ(lstat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
  }
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"full.wav", "null.wav"}));
}

TEST(KelmarOutputPlaces, ALinkedFileIsReplacedWhereItIsAndTheLinkKept) {
  const std::string song = Golden("mpt_1002_tones.mpt");
  TempDir out;
  ASSERT_EQ(RunKelmar({"render", song, "-o", out / "plain.wav", "--max-seconds", "1"}).status, 0);
  WriteText(out / "real.wav", "an older file");
  ASSERT_EQ(symlink("real.wav", (out / "link.wav").c_str()), 0);
  // Standard output as /dev/stdout names it: a link into /proc to the file it is.
  ASSERT_EQ(symlink("/proc/self/fd/1", (out / "stdout.wav").c_str()), 0);
  for (const char* link : {"link.wav", "stdout.wav"}) {
    SCOPED_TRACE(link);
    const HostRun run = RunKelmar({"render", song, "-o", out / link, "--max-seconds", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat status {};
    ASSERT_EQ(lstat((out / link).c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    if (std::string(link) == "stdout.wav") {
      WriteText(out / "from_stdout.wav", run.out);
      EXPECT_EQ(ReadDecodedSound(out / "from_stdout.wav").samples,
                ReadDecodedSound(out / "plain.wav").samples);
    }
  }
  EXPECT_EQ(ReadDecodedSound(out / "real.wav").samples,
            ReadDecodedSound(out / "plain.wav").samples);
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"from_stdout.wav", "link.wav", "plain.wav",
                                                   "real.wav", "stdout.wav"}));
}

TEST(KelmarOutputPlaces, TheSongItselfIsRefused) {
  TempDir out;
  const std::vector<uint8_t> bytes = ReadFileBytes(Golden("mpt_1002_tones.mpt"));
  const std::string song = out / "song.mpt";
  WriteFileBytes(song, bytes);
  ASSERT_EQ(link(song.c_str(), (out / "hard.wav").c_str()), 0);
  ASSERT_EQ(symlink("song.mpt", (out / "soft.wav").c_str()), 0);
  for (const std::vector<std::string>& output :
       {std::vector<std::string>{song, "--format", "wav"},
        std::vector<std::string>{out / "hard.wav"}, std::vector<std::string>{out / "soft.wav"}}) {
    SCOPED_TRACE(output[0]);
    std::vector<std::string> arguments = {"render", song, "-o"};
    arguments.insert(arguments.end(), output.begin(), output.end());
    const HostRun run = RunKelmar(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "kelmar: " + output[0] + ": is the song being rendered; choose another output\n");
    EXPECT_EQ(ReadFileBytes(song), bytes);
  }
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"hard.wav", "soft.wav", "song.mpt"}));
}

TEST(KelmarOutputPlaces, AFolderAndATerminalAreRefused) {
  const std::string song = Golden("mpt_1002_tones.mpt");
  TempDir out;
  const HostRun folder = RunKelmar({"render", song, "-o", out.path(), "--format", "wav"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "kelmar: " + out.path() + ": cannot write output: Is a directory\n");

  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string name = ptsname(terminal);
  const HostRun run = RunKelmar({"render", song, "-o", name, "--format", "wav"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelmar: " + name +
                         ": cannot write output: is a terminal, which takes no sound file; "
                         "redirect it\n");
  struct stat status {};
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  close(terminal);
  EXPECT_TRUE(out.Files().empty());
}

TEST(KelmarOutputNames, EveryNameTheFolderTakesRendersAndALongerOneIsRefusedAtOnce) {
  const std::string song = Golden("mpt_1002_tones.mpt");
  struct Case {
    std::string name;
    int status;
  };
  std::string accented;  // 255 bytes, most of them in two-byte characters
  for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";
  accented += "x.wav";
  for (const Case& c :
       {Case{std::string(242, 'n') + ".wav", 0}, Case{std::string(246, 'n') + ".wav", 0},
        Case{std::string(251, 'n') + ".wav", 0}, Case{accented, 0},
        Case{std::string(252, 'n') + ".wav", 1}}) {
    SCOPED_TRACE(c.name.size());
    TempDir out;
    const HostRun run = RunKelmar({"render", song, "-o", out / c.name, "--max-seconds", "0.1"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(out.Files(), std::vector<std::string>{c.name});
    } else {
      EXPECT_EQ(run.err,
                "kelmar: " + (out / c.name) + ": cannot write output: File name too long\n");
      EXPECT_TRUE(out.Files().empty());
    }
  }
}

// The files in the folder that are no render's final output: temporary ones.
size_t Temporaries(const TempDir& folder) {
  size_t count = 0;
  for (const std::string& name : folder.Files()) {
    count += name != "song.opus" && name != "other.opus" && name != "song.ogg" ? 1 : 0;
  }
  return count;
}

// A render of the long song into output, ended by the signal once its file is open.
void LeaveATemporaryFile(const TempDir& out, const std::string& output, int signal_number) {
  const size_t before = Temporaries(out);
  BackgroundKelmar render({"render", LongSong(), "-o", output, "--no-progress"});
  ASSERT_TRUE(WaitUntil([&] { return Temporaries(out) > before; }, 20));
  kill(render.pid(), signal_number);
  const HostRun ended = render.Wait();
  // A crash shows as a sanitizer's report and an exit status in the sanitizer build.
  EXPECT_NE(ended.status, 0) << ended.err;
  EXPECT_EQ(Temporaries(out), before + 1);  // nothing could remove it
}

TEST(KelmarLeftovers, ALaterRenderOfTheSameOutputRemovesTheStaleTemporaryFile) {
  for (const int signal_number : {SIGQUIT, SIGUSR1, SIGKILL, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir out;
    LeaveATemporaryFile(out, out / "song.opus", signal_number);
    const HostRun run = RunKelmar(
        {"render", Golden("mpt_1002_tones.mpt"), "-o", out / "song.opus", "--max-seconds", "0.2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(out.Files(), std::vector<std::string>{"song.opus"});
  }
}

TEST(KelmarLeftovers, OnlyTheStaleOnesOfTheSameOutputAreRemoved) {
  TempDir out;
  LeaveATemporaryFile(out, out / "other.opus", SIGKILL);  // another output's
  BackgroundKelmar running({"render", LongSong(), "-o", out / "song.opus", "--no-progress"});
  ASSERT_TRUE(WaitUntil([&] { return Temporaries(out) == 2; }, 20));
  const HostRun run = RunKelmar(
      {"render", Golden("mpt_1002_tones.mpt"), "-o", out / "song.opus", "--max-seconds", "0.2"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The running render's file and the other output's stay.
  EXPECT_EQ(Temporaries(out), 2u);
  EXPECT_EQ(out.Files().size(), 3u);
  EXPECT_EQ(out.Files().back(), "song.opus");
}

TEST(KelmarLeftovers, AFailedRenameSaysWhyAndLeavesNoTemporaryFile) {
  TempDir out;
  const std::string output = out / "song.ogg";
  BackgroundKelmar render({"render", LongSong(), "-o", output, "--no-progress"});
  ASSERT_TRUE(WaitUntil([&] { return Temporaries(out) == 1; }, 20));
  ASSERT_EQ(mkdir(output.c_str(), 0700), 0);  // where the file was to go, while it renders
  const HostRun run = render.Wait();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelmar: " + output + ": cannot write output: Is a directory\n");
  EXPECT_EQ(out.Files(), std::vector<std::string>{"song.ogg"});
}

}  // namespace
