// libkelmar's songs opened for their player alone: every golden song's register trace, call for
// call; two traces stepped in turn; the same information and errors as a song opened for
// rendering; and the calls that belong to the other kind of song refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "golden.h"
#include "kelmar.h"

namespace {

// Plays songs through a handle that only runs the player, and compares the register values after
// each call with text recorded beside the song. StepLine makes one call, reads the registers back
// and has TraceLine write them as a line; WholeTrace joins those lines until an empty one marks
// the end. The other tests open the same path both for the player and for rendering, and check
// where the two handles must agree and which calls each must refuse. A handle keeps its place
// between calls, so the order of steps within a test is part of what is tested.
const char* const kGoldenSongs[] = {
    "mpt_1001_full.mpt", "mpt_1002_tones.mpt", "mpt_1003_joins.mpt", "mpt_1004_fast.mpt",
    "mpt_1005_full.mpt", "mpt_1006_tones.mpt", "mpt_1007_joins.mpt", "mpt_1008_fast.mpt",
    "tmc_1001_full.tmc", "tmc_1002_tones.tmc", "tmc_1003_joins.tm8", "tmc_1004_fast.tmc",
    "tmc_1005_full.tmc", "tmc_1006_tones.tmc", "tmc_1007_joins.tmc", "tmc_1008_fast.tmc",
};

std::string Golden(const std::string& name) {
  return GoldenDir() + "/" + name;
}

// The line of the golden traces for the registers of one call: AUDCTL of each chip, then AUDF
// and AUDC of each channel, in lowercase hex.
std::string TraceLine(const kelmar_registers& regs) {
  std::string line;
  // Two hex digits, a space and the terminating zero fill these four bytes exactly; a uint8_t
  // never needs a third digit, so 0x0a becomes "0a " and nothing is cut off.
  char hex[4];
  auto put = [&](uint8_t value) {
    std::snprintf(hex, sizeof hex, "%02x ", value);
    line += hex;
  };
  for (int chip = 0; chip < regs.chips; ++chip) put(regs.audctl[chip]);
  // Channels are numbered on through the chips, so those of the second chip are 4 to 7. One chip
  // gives 1 + 8 = 9 values a line, two chips give 2 + 16 = 18.
  for (int c = 0; c < regs.chips * 4; ++c) {
    put(regs.audf[c]);
    put(regs.audc[c]);
  }
  // The last value leaves a space at the end, which becomes the line break. This relies on at
  // least one chip, since back() needs a string that is not empty.
  line.back() = '\n';
  return line;
}

// One step of the song and its line; empty once the song has ended.
std::string StepLine(kelmar_song* song) {
  const int stepped = kelmar_step_player(song);
  EXPECT_GE(stepped, 0);
  // Both an ended song (0) and a refused call (-1) give the empty line. A refusal has already
  // failed the expectation above, and the empty line also stops the callers' loops.
  if (stepped != 1) return "";
  kelmar_registers regs;
  EXPECT_EQ(kelmar_song_registers(song, &regs), 0);
  return TraceLine(regs);
}

std::string WholeTrace(kelmar_song* song) {
  std::string trace;
  // The line is fetched inside the condition, so the empty one ends the loop without being added.
  // A real line holds at least its line break and cannot be taken for the end.
  for (std::string line; !(line = StepLine(song)).empty();) trace += line;
  return trace;
}

class GoldenTrace : public testing::TestWithParam<const char*> {};

TEST_P(GoldenTrace, StepsGiveTheRecordedTraceAndThenStayEnded) {
  const std::string path = Golden(GetParam());
  kelmar_error error;
  kelmar_song* song = kelmar_open_file_player_only(path.c_str(), &error);
  ASSERT_NE(song, nullptr) << error.text;
  EXPECT_EQ(error.status, KELMAR_OK);
  EXPECT_EQ(WholeTrace(song), ReadFileText(path + ".regs.txt"));
  // WholeTrace has already met the first 0. Two more steps show that the end is lasting and that
  // the song does not start over.
  EXPECT_EQ(kelmar_step_player(song), 0);
  EXPECT_EQ(kelmar_step_player(song), 0);
  kelmar_close(song);
}

INSTANTIATE_TEST_SUITE_P(Library, GoldenTrace, testing::ValuesIn(kGoldenSongs),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           // Googletest takes only letters, digits and underscores in these names,
                           // so mpt_1001_full.mpt becomes mpt_1001_full_mpt.
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });

// Songs whose players draw in their random commands: each keeps to its own generator.
TEST(LibraryPlayerOnly, TwoSongsSteppedInTurnGiveEachItsOwnTrace) {
  const std::string first_path = Golden("tmc_1002_tones.tmc");
  const std::string second_path = Golden("mpt_1004_fast.mpt");
  kelmar_song* first = kelmar_open_file_player_only(first_path.c_str(), nullptr);
  kelmar_song* second = kelmar_open_file_player_only(second_path.c_str(), nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::string first_trace;
  std::string second_trace;
  for (bool going = true; going;) {
    const std::string a = StepLine(first);
    const std::string b = StepLine(second);
    first_trace += a;
    second_trace += b;
    // The songs may differ in length, so the loop runs until both are silent in the same round.
    // The one that ended first is stepped on and adds only empty strings.
    going = !a.empty() || !b.empty();
  }
  EXPECT_EQ(first_trace, ReadFileText(first_path + ".regs.txt"));
  EXPECT_EQ(second_trace, ReadFileText(second_path + ".regs.txt"));
  kelmar_close(first);
  kelmar_close(second);
}

TEST(LibraryPlayerOnly, InfoIsThatOfTheSongOpenedForRendering) {
  for (const char* name : {"tmc_1001_full.tmc", "tmc_1003_joins.tm8", "mpt_1008_fast.mpt"}) {
    SCOPED_TRACE(name);
    const std::string path = Golden(name);
    kelmar_song* player = kelmar_open_file_player_only(path.c_str(), nullptr);
    kelmar_song* rendering = kelmar_open_file(path.c_str(), nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(rendering, nullptr);
    kelmar_info a;
    kelmar_info b;
    ASSERT_EQ(kelmar_song_info(player, &a), 0);
    ASSERT_EQ(kelmar_song_info(rendering, &b), 0);
    EXPECT_STREQ(a.format, b.format);
    EXPECT_EQ(a.chips, b.chips);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.voices, b.voices);
    EXPECT_EQ(a.calls_per_frame, b.calls_per_frame);
    EXPECT_STREQ(a.title, b.title);
    EXPECT_STREQ(a.title_utf8, b.title_utf8);
    EXPECT_EQ(a.length_ms, b.length_ms);
    EXPECT_EQ(a.ends, b.ends);
    // Before the first call, both hold what the player holds after its reset.
    kelmar_registers before_player;
    kelmar_registers before_rendering;
    ASSERT_EQ(kelmar_song_registers(player, &before_player), 0);
    ASSERT_EQ(kelmar_song_registers(rendering, &before_rendering), 0);
    // Compared as trace lines, so only the registers of the chips in use count, not the array
    // entries past them.
    EXPECT_EQ(TraceLine(before_player), TraceLine(before_rendering));
    kelmar_close(player);
    kelmar_close(rendering);
  }
}

TEST(LibraryPlayerOnly, EachKindOfSongRefusesTheOthersCalls) {
  const std::string path = Golden("mpt_1001_full.mpt");
  kelmar_song* player = kelmar_open_file_player_only(path.c_str(), nullptr);
  kelmar_song* rendering = kelmar_open_file(path.c_str(), nullptr);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(rendering, nullptr);
  // Room for 512 frames of up to two channels.
  int16_t frames[1024];
  // A refused render reports zero frames, because its result is an unsigned count; the calls that
  // return an int report -1.
  EXPECT_EQ(kelmar_render(player, frames, 512), 0u);
  EXPECT_EQ(kelmar_seek_ms(player, 1000), -1);
  EXPECT_EQ(kelmar_position(player), 0);
  EXPECT_EQ(kelmar_step_player(player), 1);  // refusals leave the player where it was
  EXPECT_EQ(kelmar_step_player(rendering), -1);
  EXPECT_EQ(kelmar_render(rendering, frames, 512), 512u);
  EXPECT_EQ(kelmar_step_player(nullptr), -1);
  kelmar_close(player);
  kelmar_close(rendering);
}

struct ErrorCase {
  std::string path;
  kelmar_status status;
  const char* text;
};

TEST(LibraryPlayerOnly, OpenFailuresAreThoseOfAnyOpen) {
  const std::string hostile = HostileDir() + "/";
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder_template[] = "/tmp/kelmar-player-only-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string fifo = std::string(folder_template) + "/fifo.tmc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const ErrorCase cases[] = {
      {Golden("tmc_1001_full.tmc.info.json"), KELMAR_ERROR_UNKNOWN_EXTENSION,
       "unrecognised extension"},
      {Golden("no_such_song.tmc"), KELMAR_ERROR_UNREADABLE, "no such file"},
      {GoldenDir(), KELMAR_ERROR_UNREADABLE, "not a regular file"},
      {fifo, KELMAR_ERROR_UNREADABLE, "not a regular file"},  // refused, not waited on
      {hostile + "bad_signature.tmc", KELMAR_ERROR_NOT_A_SONG, "not a TMC song"},
      {hostile + "empty_file.mpt", KELMAR_ERROR_NOT_A_SONG, "not an MPT song"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.path);
    kelmar_error player_error;
    kelmar_error rendering_error;
    EXPECT_EQ(kelmar_open_file_player_only(c.path.c_str(), &player_error), nullptr);
    // The result should be null, which kelmar_close accepts. Passing it on releases the song
    // should one open after all.
    kelmar_close(kelmar_open_file(c.path.c_str(), &rendering_error));
    EXPECT_EQ(player_error.status, c.status);
    EXPECT_STREQ(player_error.text, c.text);
    EXPECT_EQ(player_error.status, rendering_error.status);
    // The system's error number is only compared between the two ways of opening; no fixed value
    // is expected.
    EXPECT_EQ(player_error.os_error, rendering_error.os_error);
  }
  kelmar_error error;
  EXPECT_EQ(kelmar_open_file_player_only(nullptr, &error), nullptr);
  EXPECT_EQ(error.status, KELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(kelmar_open_file_player_only(nullptr, nullptr), nullptr);
  // The pipe goes first, since rmdir removes only an empty directory.
  unlink(fifo.c_str());
  rmdir(folder_template);
}

}  // namespace
