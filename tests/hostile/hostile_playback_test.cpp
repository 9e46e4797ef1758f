// Malformed song files played through the module record, as a host plays whatever file the
// user drops on it: each is refused by a failed Play, or plays to a bounded end (or, for songs
// that never reach an end marker, plays on from past their length), and stops when asked. Under
// the sanitizers every read stays inside the song's data.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "audio_format.h"
#include "golden.h"
#include "test_host.h"

namespace {

constexpr int kEndMessage = 0x402;
// Songs longer than this are not played from their start: a seek takes them near their end.
constexpr int kPlayFromStartMs = 60000;
constexpr int kTailMs = 2500;  // what is left to play after that seek, before rounding

enum class Outcome {
  kRefused,  // Play fails
  kEnds,     // plays to its end and posts the end message
  kEndless,  // no end marker: plays on, also from past its length
};

// Where the file lives, and what its title is for a host that asks about it by name.
enum class Where { kShared, kOwn };
enum class Title {
  kCantRead,   // "can't read file"
  kRead,       // a TMC file whose name bytes can be read
  kUntouched,  // an MPT file: the host's buffer stays as it was
};

struct HostileFile {
  const char* name;
  Where where;
  Outcome outcome;
  Title title;
};

void PrintTo(const HostileFile& file, std::ostream* os) {
  *os << file.name;
}

constexpr Where S = Where::kShared;
constexpr Where O = Where::kOwn;
constexpr Outcome kRefused = Outcome::kRefused;
constexpr Outcome kEnds = Outcome::kEnds;
constexpr Outcome kEndless = Outcome::kEndless;
constexpr Title kCantRead = Title::kCantRead;
constexpr Title kRead = Title::kRead;
constexpr Title kUntouched = Title::kUntouched;

const HostileFile kFiles[] = {
    {"bad_signature.tmc", S, kRefused, kCantRead},
    {"bad_signature.mpt", S, kRefused, kUntouched},
    {"empty_file.tmc", S, kRefused, kCantRead},
    {"empty_file.mpt", S, kRefused, kUntouched},
    {"cut_load_header.tmc", S, kRefused, kCantRead},
    {"cut_load_header.mpt", S, kRefused, kUntouched},
    {"cut_song_header.tmc", S, kRefused, kRead},
    {"cut_song_header.mpt", S, kRefused, kUntouched},
    {"tmc_end_below_begin.tmc", S, kRefused, kRead},
    {"tmc_short_block.tmc", S, kRefused, kRead},
    {"tmc_no_instrument.tmc", S, kEnds, kRead},
    {"tmc_instr_outside.tmc", S, kEnds, kRead},
    {"tmc_pattern_outside.tmc", S, kEnds, kRead},
    {"tmc_fpj_zero.tmc", S, kEnds, kRead},
    {"tmc_endless_pattern.tmc", S, kEnds, kRead},
    {"tmc_short_pattern.tmc", S, kEnds, kRead},
    {"mpt_short_image.mpt", S, kEnds, kUntouched},
    {"mpt_addr_outside.mpt", S, kEnds, kUntouched},
    {"mpt_no_end_marker.mpt", S, kEndless, kUntouched},
    {"mpt_len255_absent.mpt", S, kEnds, kUntouched},
    {"mpt_all_ff.mpt", S, kEndless, kUntouched},
    {"mpt_endless_pattern.mpt", S, kEnds, kUntouched},
    {"random_after_signature.tmc", S, kRefused, kRead},
    {"random_after_signature.mpt", S, kEnds, kUntouched},

    {"tmc_one_byte.tmc", O, kRefused, kCantRead},
    {"tmc_marker_only.tmc", O, kRefused, kCantRead},
    {"tmc_zero_marker.tm8", O, kRefused, kCantRead},
    {"tmc_header_one_short.tmc", O, kRefused, kRead},
    {"tmc_header_only.tmc", O, kEnds, kRead},
    {"tmc_all_ff.tmc", O, kEnds, kRead},
    {"tmc_patterns_below_block.tmc", O, kEnds, kRead},
    {"tmc_instruments_below_block.tmc", O, kEnds, kRead},
    {"tmc_instr_at_block_end.tmc", O, kEnds, kRead},
    {"tmc_pattern_at_block_end.tmc", O, kEnds, kRead},
    {"tmc_speed_cut_at_block_end.tmc", O, kEnds, kRead},
    {"tmc_fpj_255.tmc", O, kEnds, kRead},
    {"tmc_line_zero_ends.tmc", O, kEnds, kRead},
    {"tmc_end_line_loops_to_itself.tmc", O, kEnds, kRead},
    {"tmc_slow_lines_to_block_end.tmc", O, kEnds, kRead},
    {"tmc_random_lines.tm8", O, kEnds, kRead},
    {"mpt_one_byte.mpt", O, kRefused, kUntouched},
    {"mpt_marker_only.mpt", O, kRefused, kUntouched},
    {"mpt_header_one_short.mpt", O, kRefused, kUntouched},
    {"mpt_end_below_begin.mpt", O, kEndless, kUntouched},
    {"mpt_header_and_nothing.mpt", O, kEndless, kUntouched},
    {"mpt_all_zero.mpt", O, kEnds, kUntouched},
    {"mpt_tracks_at_image_end.mpt", O, kEnds, kUntouched},
    {"mpt_patterns_before_image.mpt", O, kEnds, kUntouched},
    {"mpt_instr_at_image_end.mpt", O, kEnds, kUntouched},
    {"mpt_tempo0_len0.mpt", O, kEnds, kUntouched},
    {"mpt_pattern_only_instruments.mpt", O, kEnds, kUntouched},
    {"mpt_random_tracks.mpt", O, kEnds, kUntouched},
};

std::string PathOf(const HostileFile& file) {
  return (file.where == Where::kShared ? HostileDir() : std::string(KELMAR_HOSTILE_FILES_DIR)) +
         "/" + file.name;
}

bool IsTmc(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".mpt") != 0;
}

bool HasEnded(const std::vector<Event>& events) {
  return CountOf(events, Call::kPostMessage) > 0;
}

int FramesWritten(int channels) {
  return static_cast<int>(WrittenSinceFlush().size()) / (2 * channels);
}

double MillisecondsOf(const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

class HostilePlayback : public testing::TestWithParam<HostileFile> {};

TEST_P(HostilePlayback, IsRefusedOrPlaysToABoundedEnd) {
  const HostileFile& file = GetParam();
  const std::string path = PathOf(file);
  const int channels = IsTmc(path) ? 2 : 1;
  In_Module* module = FreshModule();
  ASSERT_NE(module, nullptr);

  // Asked about by name, before it plays: the title alone, and the placeholder length.
  char title[512] = "host's text";
  int length_ms = -1;
  module->GetFileInfo(path.c_str(), title, &length_ms);
  EXPECT_EQ(length_ms, 300000);
  switch (file.title) {
    case Title::kCantRead:
      EXPECT_STREQ(title, "can't read file");
      break;
    case Title::kRead:
      EXPECT_STRNE(title, "can't read file");
      break;
    case Title::kUntouched:
      EXPECT_STREQ(title, "host's text");
      break;
  }

  // A long song is taken near its end before any block is rendered.
  RoomAfterFlushOnly = true;
  const int played = module->Play(path.c_str());
  if (file.outcome == Outcome::kRefused) {
    EXPECT_EQ(played, 1);
    module->Stop();
    EXPECT_EQ(CountOf(Events(), Call::kMessageBox), 0u);  // a failed load shows nothing
    EXPECT_EQ(CountOf(Events(), Call::kWrite), 0u);
    return;
  }
  ASSERT_EQ(played, 0);
  const int song_ms = module->GetLength();
  EXPECT_GE(song_ms, 0);
  char playing_title[512] = "";
  int playing_ms = -1;
  module->GetFileInfo("", playing_title, &playing_ms);
  EXPECT_EQ(playing_ms, song_ms);
  if (!IsTmc(path)) {
    EXPECT_EQ(std::string(playing_title), path);
  }

  if (file.outcome == Outcome::kEnds) {
    const int seek_ms = song_ms > kPlayFromStartMs ? song_ms - kTailMs : 0;
    module->SetOutputTime(seek_ms);
    ASSERT_TRUE(WaitFor(HasEnded, 60000)) << "no end within a minute, length " << song_ms;
    const std::vector<Event> posted = EventsOf(Call::kPostMessage);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].a, kEndMessage);
    // What was written after the seek is what the length leaves from there: the player call
    // interval is truncated, and the blocks end inside one block of the end.
    const double expected = (song_ms - (seek_ms - seek_ms % 1000)) / 1000.0 * kSampleRate;
    EXPECT_NEAR(FramesWritten(channels), expected, expected * 0.01 + 2 * kBlockFrames + 1)
        << "length " << song_ms << " ms";
  } else {
    // Past its length it plays on: ten more seconds come out without an end message.
    module->SetOutputTime(song_ms + 1000);
    ASSERT_TRUE(WaitFor(
        [&](const std::vector<Event>&) { return FramesWritten(channels) >= 10 * kSampleRate; }));
    EXPECT_FALSE(HasEnded(Events()));
  }
  EXPECT_LT(MillisecondsOf([&] { module->Stop(); }), 1000.0);
  EXPECT_EQ(CountOf(Events(), Call::kClose), 1u);
}

std::string TestNameOf(const testing::TestParamInfo<HostileFile>& param) {
  std::string name =
      (param.param.where == Where::kShared ? "shared_" : "own_") + std::string(param.param.name);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, HostilePlayback, testing::ValuesIn(kFiles), TestNameOf);

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* listing = opendir(dir.c_str());
  EXPECT_NE(listing, nullptr) << dir;
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "README.md") names.insert(name);
  }
  closedir(listing);
  return names;
}

// Every malformed file is in the table above, and each of our own is described in the README.
TEST(HostileCorpus, EveryFileIsPlayedAndDescribed) {
  std::set<std::string> listed[2];
  for (const HostileFile& file : kFiles) listed[file.where == Where::kOwn].insert(file.name);
  EXPECT_EQ(FilesIn(HostileDir()), listed[0]);
  EXPECT_EQ(FilesIn(KELMAR_HOSTILE_FILES_DIR), listed[1]);
  const std::string readme = ReadFileText(std::string(KELMAR_HOSTILE_FILES_DIR) + "/../README.md");
  for (const std::string& name : listed[1]) {
    EXPECT_NE(readme.find("| `" + name + "` |"), std::string::npos) << name;
  }
}

}  // namespace
