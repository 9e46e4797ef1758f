// Titles and lengths as the host asks for them, and the file-type dispatch by extension.
#include <gtest/gtest.h>

#include <cstring>

#include "file_types.h"
#include "golden.h"
#include "test_host.h"

namespace {

// Five minutes, reported for a file asked about by name even when its real length is shorter, as
// with the 10080 ms MPT song below.
constexpr int kPlaceholderMs = 300000;
// Negative, so it cannot be mistaken for a length the tests expect; finding it afterwards means
// GetFileInfo wrote nothing.
constexpr int kUntouchedLength = -7;

std::string Golden(const char* name) {
  return GoldenDir() + "/" + name;
}

struct Info {
  std::string title;
  int length_ms;
};

// Both outputs start with marker values, which lets a test tell "left unchanged" from "set". The
// file may be null or empty, and both ask about the playing song.
Info InfoOf(In_Module* module, const char* file) {
  char title[2048] = "untouched";
  int length_ms = kUntouchedLength;
  module->GetFileInfo(file, title, &length_ms);
  return {title, length_ms};
}

TEST(PluginFileInfo, BeforeAnySongWasPlayedThePlayingSongLeavesBothUnchanged) {
  In_Module* module = FreshModule();
  // The cast gives both list elements the same type; a bare nullptr beside a string literal would
  // not deduce.
  for (const char* file : {static_cast<const char*>(nullptr), ""}) {
    const Info info = InfoOf(module, file);
    EXPECT_EQ(info.title, "untouched");
    EXPECT_EQ(info.length_ms, kUntouchedLength);
  }
}

TEST(PluginFileInfo, ThePlayingSongReportsItsTitleAndRealLength) {
  In_Module* module = FreshModule();
  // With no room in the output no block is written, so the title and length checked here do not
  // depend on playback progress.
  OutputRoom = 0;
  const std::string tmc = Golden("tmc_1002_tones.tmc");
  ASSERT_EQ(module->Play(tmc.c_str()), 0);
  for (const char* file : {static_cast<const char*>(nullptr), ""}) {
    const Info info = InfoOf(module, file);
    EXPECT_EQ(info.title, "TUNE LEAD                     ");  // all 30 name bytes
    EXPECT_EQ(info.length_ms, 10020);
  }
  EXPECT_EQ(module->GetLength(), 10020);
  // Asking about other files leaves the playing song alone.
  EXPECT_EQ(InfoOf(module, Golden("tmc_1001_full.tmc").c_str()).title,
            "QXWSEBE1KGWK6K18P3R.TSR7IN-QB");  // a file not loaded: its first 29 name bytes
  // Asked again after the query about another file, to show that reading that file's name did not
  // replace the loaded song's.
  EXPECT_EQ(InfoOf(module, nullptr).title, "TUNE LEAD                     ");
  module->Stop();

  // An MPT song's title is its path as passed.
  const std::string mpt = Golden("mpt_1002_tones.mpt");
  // Playing the MPT song moves the module from the TMC player to the MPT player, so title and
  // length now follow the other format's rules.
  ASSERT_EQ(module->Play(mpt.c_str()), 0);
  const Info info = InfoOf(module, "");
  EXPECT_EQ(info.title, mpt);
  EXPECT_EQ(info.length_ms, 10080);
  module->Stop();
  // After Stop the slots stay bound to the last player.
  EXPECT_EQ(module->GetLength(), 10080);
}

TEST(PluginFileInfo, NamedFilesGetATitleByTheirExtensionAndTheFiveMinuteLength) {
  In_Module* module = FreshModule();
  struct Case {
    std::string file;
    const char* title;
  };
  // A TMC file with a bad signature gets the same title as a missing one. The length is the
  // placeholder in every case, even where the title reports a failure.
  const Case cases[] = {
      {Golden("tmc_1003_joins.tm8"), "PAD BASS                     "},
      {"/no/such/folder/song.tmc", "can't read file"},
      {Golden("mpt_1002_tones.mpt"), "untouched"},  // the MPT format stores no title
      {"/no/such/folder/song.mpt", "untouched"},
      {HostileDir() + "/bad_signature.tmc", "can't read file"},
      {"song.mod", "unrecognized extension"},
      {"no_extension", "unrecognized extension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Info info = InfoOf(module, c.file.c_str());
    EXPECT_EQ(info.title, c.title);
    EXPECT_EQ(info.length_ms, kPlaceholderMs);
  }
}

// Each output pointer may be null on its own, and the other is still filled in. The last two calls
// have no expectation: they pass by returning.
TEST(PluginFileInfo, NullPointersAreLeftAlone) {
  In_Module* module = FreshModule();
  int length_ms = kUntouchedLength;
  module->GetFileInfo("/no/such/folder/song.tmc", nullptr, &length_ms);
  EXPECT_EQ(length_ms, kPlaceholderMs);
  char title[2048] = "untouched";
  module->GetFileInfo("song.mod", title, nullptr);
  EXPECT_STREQ(title, "unrecognized extension");
  module->GetFileInfo(nullptr, nullptr, nullptr);
  module->GetFileInfo("song.mpt", nullptr, nullptr);
}

// IsOurFile answers 0 even for a playable song, so a host cannot use it to recognise files.
// InfoBox also returns 0 and leaves no recorded event.
TEST(PluginFileInfo, TheHostDecidesByTheExtensionListAlone) {
  In_Module* module = FreshModule();
  EXPECT_EQ(module->IsOurFile(Golden("tmc_1002_tones.tmc").c_str()), 0);
  EXPECT_EQ(module->IsOurFile("song.mod"), 0);
  EXPECT_EQ(module->InfoBox(Golden("tmc_1002_tones.tmc").c_str(), &TestWindow), 0);
  EXPECT_TRUE(Events().empty());
}

struct NameCase {
  const char* name;
  uint8_t code;
};

// Codes are 1 for tmc, 2 for tm8, 3 for mpt and 0 for anything else, whatever the letter case. In
// "dir.tmc/song" the last dot belongs to the folder, so the text after it, "tmc/song", matches
// nothing. Both tests below use this table.
const NameCase kNameCases[] = {
    {"song.tmc", 1}, {"SONG.TMC", 1},     {"a/b/song.Tm8", 2}, {"song.tm8", 2}, {"two.dots.mpt", 3},
    {"x.MpT", 3},    {"song.tmc.bak", 0}, {"song.", 0},        {"song", 0},     {"dir.tmc/song", 0},
    {"", 0},         {".tmc", 1},         {"song.tmcx", 0},    {"song.tm", 0},  {"song.mod", 0},
};

TEST(PluginFileTypes, CheckFileNameExtGivesTheCodeOfTheLastDot) {
  EXPECT_EQ(CheckFileNameExt(nullptr), 0);
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckFileNameExt(c.name), c.code);
  }
}

// The module's own dispatch shows through the titles of files that do not exist: TMC names
// cannot be read, MPT titles stay as passed, and anything else is not ours.
TEST(PluginFileTypes, TheModuleDispatchesNamedFilesByTheSameTable) {
  In_Module* module = FreshModule();
  for (const NameCase& c : kNameCases) {
    if (c.name[0] == '\0') continue;  // an empty name means the playing song
    SCOPED_TRACE(c.name);
    // The folder does not exist, so a TMC title can only be the read failure, and the title
    // reveals which branch was taken.
    const std::string path = std::string("/no/such/folder/") + c.name;
    // Codes 1 and 2 share a title, so this check cannot tell tmc from tm8.
    const char* expected = c.code == 0   ? "unrecognized extension"
                           : c.code == 3 ? "untouched"
                                         : "can't read file";
    EXPECT_EQ(InfoOf(module, path.c_str()).title, expected);
  }
}

TEST(PluginFileTypes, TmcAndTm8BindTwoChipsAndMptOne) {
  In_Module* module = FreshModule();
  OutputRoom = 0;
  struct Case {
    std::string song;
    int chips;
  };
  for (const Case& c :
       {Case{Golden("tmc_1002_tones.tmc"), 2}, Case{Golden("tmc_1003_joins.tm8"), 2},
        Case{Golden("mpt_1002_tones.mpt"), 1}}) {
    SCOPED_TRACE(c.song);
    // Starts every case with an empty event record; otherwise the single Open expected below would
    // be counted together with those of earlier songs. OutputRoom is set again after it.
    FreshModule();
    OutputRoom = 0;
    ASSERT_EQ(module->Play(c.song.c_str()), 0);
    module->Stop();
    ASSERT_EQ(EventsOf(Call::kOpen).size(), 1u);
    // The second argument of Open is the channel count, which equals the number of chips.
    EXPECT_EQ(EventsOf(Call::kOpen)[0].b, c.chips);
  }
}

}  // namespace
