// kelmar render -d on threads: every file the same bytes as the song rendered alone, the lines
// on standard error in the order of the songs whatever order they finish in, and as many songs
// at once as the process has cores unless -j says otherwise.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "kelmar_run.h"

namespace {

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The golden songs, the demo songs and malformed songs that play.
std::vector<std::string> SongsThatPlay() {
  std::vector<std::string> songs;
  for (const std::string& name : GoldenSongNames()) songs.push_back(GoldenDir() + "/" + name);
  for (const std::string& song : DemoSongs()) {
    if (song.find("/golden/") == std::string::npos) songs.push_back(song);
  }
  for (const char* name : {"tmc_short_pattern.tmc", "mpt_endless_pattern.mpt",
                           "tmc_pattern_outside.tmc", "mpt_len255_absent.mpt"}) {
    songs.push_back(HostileDir() + "/" + name);
  }
  return songs;
}

struct BatchCase {
  const char* what;
  std::vector<std::string> options;
  const char* extension;
};

TEST(KelmarBatchRender, FourAtOnceGiveTheBytesOfEachSongRenderedAlone) {
  const BatchCase cases[] = {
      {"whole songs as WAV", {}, "wav"},
      {"a seek, a cut and a fade as FLAC",
       {"--format", "flac", "--start", "2.5", "--max-seconds", "3", "--fade", "1"},
       "flac"},
  };
  const std::vector<std::string> songs = SongsThatPlay();
  ASSERT_GE(songs.size(), 20u);
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir batch;
    std::vector<std::string> arguments = {"render", "-d", batch.path(), "-j", "4", "--no-progress"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), songs.begin(), songs.end());
    const HostRun run = RunKelmar(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    TempDir alone;
    for (const std::string& song : songs) {
      SCOPED_TRACE(song);
      const std::string name = BaseName(song) + "." + c.extension;
      std::vector<std::string> one = {"render", song, "-o", alone / name};
      one.insert(one.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(RunKelmar(one).status, 0);
      const std::vector<uint8_t> bytes = ReadFileBytes(batch / name);
      EXPECT_FALSE(bytes.empty());
      EXPECT_TRUE(bytes == ReadFileBytes(alone / name));
    }
    EXPECT_EQ(batch.Files().size(), songs.size());  // and nothing besides
  }
}

TEST(KelmarBatchRender, LinesComeInTheOrderOfTheSongsWhateverOrderTheyFinishIn) {
  TempSong foreign({0xff, 0xff, 1, 2, 3, 4}, ".mod");
  // The first song takes the longest by far (16 minutes encoded as MP3), and every other line
  // is of a song refused at once.
  const std::vector<std::string> songs = {
      HostileDir() + "/mpt_no_end_marker.mpt", HostileDir() + "/bad_signature.tmc",
      GoldenDir() + "/tmc_1001_full.tmc",      "/no/such/song.mpt",
      HostileDir() + "/empty_file.mpt",        foreign.name()};
  const std::string expected =
      "kelmar: " + songs[0] +
      ": does not end; cut at its length, 16:09.360 (--max-seconds renders more)\n"
      "kelmar: " +
      songs[1] + ": not a TMC/MPT song\nkelmar: " + songs[3] +
      ": no such file\nkelmar: " + songs[4] + ": not a TMC/MPT song\nkelmar: " + songs[5] +
      ": unrecognised extension\nkelmar: 2 rendered, 4 failed\n";
  for (const char* jobs : {"4", "1"}) {
    SCOPED_TRACE(jobs);
    TempDir out;
    std::vector<std::string> arguments = {"render", "-d",       out.path(), "-j",
                                          jobs,     "--format", "mp3",      "--no-progress"};
    arguments.insert(arguments.end(), songs.begin(), songs.end());
    const HostRun run = RunKelmar(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(out.Files(),
              (std::vector<std::string>{"mpt_no_end_marker.mpt.mp3", "tmc_1001_full.tmc.mp3"}));
  }
}

// The temporary files in a folder: one per song being rendered.
size_t Temporaries(const TempDir& dir) {
  size_t count = 0;
  for (const std::string& name : dir.Files()) count += name.ends_with(".part") ? 1 : 0;
  return count;
}

// The test's own process bound to two cores, and what it starts with it, until the end of the
// test.
class TwoCores {
 public:
  TwoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &allowed);
        ++taken;
      }
    }
    bound_ = CPU_COUNT(&allowed) == 2 && sched_setaffinity(0, sizeof allowed, &allowed) == 0;
  }
  ~TwoCores() {
    if (bound_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  bool bound() const { return bound_; }

 private:
  cpu_set_t saved_;
  bool bound_ = false;
};

TEST(KelmarBatchRender, AsManySongsAtOnceAsTheProcessHasCoresUnlessToldOtherwise) {
  TwoCores cores;
  if (!cores.bound()) GTEST_SKIP() << "fewer than two cores to run on";
  const HostRun help = RunKelmar({"render", "--help"});
  const std::string jobs = "-j,--jobs NUMBER:1 to 4096=";
  const size_t default_at = help.out.find(jobs) + jobs.size();
  ASSERT_LT(default_at, help.out.size()) << help.out;
  EXPECT_EQ(help.out.substr(default_at, help.out.find_first_of(" \n", default_at) - default_at),
            "2");

  // Songs of 20 minutes that take seconds each as Ogg Vorbis: none ends while this looks.
  const std::vector<uint8_t> song = ReadFileBytes(HostileDir() + "/mpt_all_ff.mpt");
  std::vector<std::unique_ptr<TempSong>> songs;
  for (int i = 0; i < 4; ++i) songs.push_back(std::make_unique<TempSong>(song, ".mpt"));
  struct Case {
    std::vector<std::string> jobs;
    size_t at_once;
  };
  for (const Case& c : {Case{{}, 2}, Case{{"-j", "3"}, 3}, Case{{"-j", "1"}, 1}}) {
    SCOPED_TRACE(c.at_once);
    TempDir out;
    std::vector<std::string> arguments = {"render",   "-d",  out.path(),
                                          "--format", "ogg", "--no-progress"};
    arguments.insert(arguments.end(), c.jobs.begin(), c.jobs.end());
    for (const auto& each : songs) arguments.push_back(each->name());
    BackgroundKelmar batch(arguments, true);
    ASSERT_TRUE(WaitUntil([&] { return Temporaries(out) == c.at_once; }, 30));
    // No more start while the first are rendering.
    EXPECT_FALSE(WaitUntil([&] { return Temporaries(out) > c.at_once; }, 0.3));
    EXPECT_EQ(out.Files().size(), c.at_once);
  }
}

}  // namespace
