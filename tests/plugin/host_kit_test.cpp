// The host kit that every host of the record shares: the preflight and its agreement with the
// module's own dispatch, the typed reasons of a song that does not start, the output modules
// it builds and the host's side of the record it fills in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_types.h"
#include "golden.h"
#include "host_connection.h"
#include "song_start.h"
#include "test_host.h"

namespace {

constexpr char kListedByTheModule[] =
    "tmc\0theta music composer file\0tm8\0theta music composer file\0mpt\0music protracker file\0";

TEST(HostKitPreflight, TellsMissingAndForeignFilesBeforePlay) {
  const TempSong tmc({0}, ".tmc");
  const TempSong upper({0}, ".TM8");
  const TempSong mixed({0}, ".Mpt");
  const TempSong foreign({0}, ".mod");
  const TempSong backup({0}, ".tmc.bak");
  struct Case {
    std::string path;
    SongFailure failure;
  };
  const Case cases[] = {
      {tmc.name(), SongFailure::kNone},
      {upper.name(), SongFailure::kNone},
      {mixed.name(), SongFailure::kNone},
      {foreign.name(), SongFailure::kUnknownExtension},
      {backup.name(), SongFailure::kUnknownExtension},
      {"/no/such/folder/song.tmc", SongFailure::kNoSuchFile},
      {"/no/such/folder/song.mod", SongFailure::kNoSuchFile},  // the file is checked first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PreflightSong(c.path.c_str(), kListedByTheModule).failure, c.failure);
  }
}

TEST(HostKitPreflight, WhatIsNoRegularFileIsRefusedWithoutBeingOpened) {
  char pattern[] = "/tmp/kelmar_kit_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string fifo = folder + "/fifo.tmc";  // no writer: opening it to read waits for good
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string inner = folder + "/folder.mpt";
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  const std::string link = folder + "/link.tm8";  // a link is taken for what it points to
  ASSERT_EQ(symlink("fifo.tmc", link.c_str()), 0);
  for (const std::string& path : {fifo, inner, link}) {
    SCOPED_TRACE(path);
    const SongCheck check = PreflightSong(path.c_str(), kListedByTheModule);
    EXPECT_EQ(check.failure, SongFailure::kNotRegularFile);
    EXPECT_EQ(SongFailureText(check), "not a regular file");
  }
  for (const std::string& path : {link, fifo}) unlink(path.c_str());
  rmdir(inner.c_str());
  rmdir(folder.c_str());
}

TEST(HostKitPreflight, AFileThatCannotBeOpenedIsToldApartFromAMissingOne) {
  const TempSong file({0}, ".tmc");
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {file.name() + "/song.tmc", "Not a directory"},
      {"/" + std::string(5000, 'x') + ".tmc", "File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const SongCheck check = PreflightSong(c.path.c_str(), kListedByTheModule);
    EXPECT_EQ(check.failure, SongFailure::kUnreadable);
    EXPECT_EQ(SongFailureText(check), c.reason);
  }
}

// The host's reading of the extension list must agree with the module's own dispatch, or a
// host would refuse a song the module plays, or hand it one it refuses.
TEST(HostKitPreflight, TheListedExtensionsAreThoseTheModuleDispatches) {
  In_Module* module = FreshModule();
  ASSERT_NE(module, nullptr);
  for (const char* name :
       {"song.tmc", "SONG.TMC", "a/b/song.Tm8", "two.dots.mpt", "x.MpT", ".tmc", "song.tmc.bak",
        "song.", "song", "dir.tmc/song", "song.tmcx", "song.tm", "song.mod", "song.tmc;tm8"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExtensionListed(name, module->FileExtensions), CheckFileNameExt(name) != 0);
  }
}

TEST(HostKitPreflight, AnEntryMayListSeveralExtensions) {
  constexpr char kList[] = "mod;xm\0trackers\0it\0impulse\0";
  EXPECT_TRUE(ExtensionListed("a.MOD", kList));
  EXPECT_TRUE(ExtensionListed("a.xm", kList));
  EXPECT_TRUE(ExtensionListed("a.it", kList));
  EXPECT_FALSE(ExtensionListed("a.trackers", kList));  // a description is no extension
  EXPECT_FALSE(ExtensionListed("a.mo", kList));
  EXPECT_FALSE(ExtensionListed("a.tmc", ""));
  // A list whose last entry lacks its description is read to its end and no further.
  constexpr char kNoDescription[] = "mod\0";
  EXPECT_TRUE(ExtensionListed("a.mod", kNoDescription));
  EXPECT_FALSE(ExtensionListed("a.it", kNoDescription));
}

TEST(HostKitStart, EveryReasonASongDoesNotStartIsTypedWithoutAMessageBox) {
  const TempSong foreign({0xff, 0xff, 0, 0}, ".mod");
  struct Case {
    std::string song;
    int open_result;
    SongFailure failure;
    bool played;  // Play was called (and so Stop after it)
  };
  const Case cases[] = {
      {GoldenDir() + "/missing.tmc", 0, SongFailure::kNoSuchFile, false},
      {foreign.name(), 0, SongFailure::kUnknownExtension, false},
      {HostileDir() + "/bad_signature.tmc", 0, SongFailure::kNotASong, true},
      {HostileDir() + "/empty_file.mpt", 0, SongFailure::kNotASong, true},
      {GoldenDir() + "/mpt_1002_tones.mpt", -1, SongFailure::kOutputFailed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    In_Module* module = FreshModule();
    OpenResult = c.open_result;
    EXPECT_EQ(StartSongOn(module, &RecordingOutput, c.song.c_str()).failure, c.failure);
    const std::vector<Event> events = Events();
    EXPECT_EQ(CountOf(events, Call::kMessageBox), 0u);
    EXPECT_EQ(CountOf(events, Call::kOpen), c.open_result < 0 ? 1u : 0u);
    // A failed Play is followed by Stop, which closes the output and frees the song.
    EXPECT_EQ(CountOf(events, Call::kClose), c.played ? 1u : 0u);
  }
  In_Module* module = FreshModule();
  OutputRoom = 0;
  EXPECT_TRUE(StartSongOn(module, &RecordingOutput, (GoldenDir() + "/mpt_1002_tones.mpt").c_str()));
  EXPECT_EQ(module->outMod, &RecordingOutput);
  module->Stop();
}

int WrittenBytes;
int Write(char*, int length) {
  WrittenBytes += length;
  return 0;
}
int Refuse(int, int, int, int, int) {
  return -1;
}
int FortyTwo() {
  return 42;
}

constexpr OutputOperations kWriteOnly = {.description = "write only", .write = Write};
constexpr OutputOperations kRefusing = {.open = Refuse, .get_output_time = FortyTwo};

TEST(HostKitOutput, OperationsLeftOutDoNothingAndOpenIsNoted) {
  Out_Module output = BuildOutputModule<kWriteOnly>();
  EXPECT_EQ(output.version, 0x10);
  EXPECT_STREQ(output.description, "write only");
  output.Config(nullptr);
  output.About(nullptr);
  output.Init();
  output.Quit();
  ForgetOutputOpen();
  EXPECT_EQ(LastOutputOpen(), OutputOpen::kNotAsked);
  EXPECT_EQ(output.Open(44100, 2, 16, -1, -1), 0);
  EXPECT_EQ(LastOutputOpen(), OutputOpen::kOpened);
  char block[4] = {};
  WrittenBytes = 0;
  EXPECT_EQ(output.Write(block, 4), 0);
  EXPECT_EQ(WrittenBytes, 4);
  EXPECT_EQ(output.CanWrite(), 0);
  EXPECT_EQ(output.IsPlaying(), 0);
  EXPECT_EQ(output.Pause(1), 0);
  output.SetVolume(-666);
  output.SetPan(0);
  output.Flush(1000);
  output.Close();
  EXPECT_EQ(output.GetOutputTime(), 0);
  EXPECT_EQ(output.GetWrittenTime(), 0);

  Out_Module refusing = BuildOutputModule<kRefusing>();
  EXPECT_EQ(refusing.Open(44100, 1, 16, -1, -1), -1);
  EXPECT_EQ(LastOutputOpen(), OutputOpen::kFailed);
  EXPECT_EQ(refusing.GetWrittenTime(), 42);  // the output time stands in for the written time
  refusing.Write(block, 4);                  // does nothing
  EXPECT_EQ(WrittenBytes, 4);
}

TEST(HostKitConnection, FillsEveryHostFieldAndTellsTheOutputTheWindow) {
  In_Module record{};
  Out_Module output = BuildOutputModule<kWriteOnly>();
  KelmarWindow window{};
  ConnectHost(&record, {.main_window = &window, .output = &output});
  EXPECT_EQ(record.hMainWindow, &window);
  EXPECT_EQ(record.outMod, &output);
  EXPECT_EQ(output.hMainWindow, &window);
  for (void* operation :
       {reinterpret_cast<void*>(record.SAVSAInit), reinterpret_cast<void*>(record.SAVSADeInit),
        reinterpret_cast<void*>(record.SAAddPCMData), reinterpret_cast<void*>(record.SAGetMode),
        reinterpret_cast<void*>(record.SAAdd), reinterpret_cast<void*>(record.VSAAddPCMData),
        reinterpret_cast<void*>(record.VSAGetMode), reinterpret_cast<void*>(record.VSAAdd),
        reinterpret_cast<void*>(record.VSASetInfo), reinterpret_cast<void*>(record.dsp_isactive),
        reinterpret_cast<void*>(record.dsp_dosamples), reinterpret_cast<void*>(record.SetInfo)}) {
    EXPECT_NE(operation, nullptr);
  }
  short samples[4] = {1, 2, 3, 4};
  EXPECT_EQ(record.dsp_dosamples(samples, 2, 16, 2, 44100), 2);  // samples pass unchanged
  EXPECT_EQ(samples[3], 4);
  int spectrum = -1, wave = -1;
  record.VSAGetMode(&spectrum, &wave);
  EXPECT_EQ(spectrum, 0);
  EXPECT_EQ(wave, 0);
}

}  // namespace
