// Playback through the record: play, the end message, seeks, pause, stop, and the failures
// of plugin_Play.
#include <gtest/gtest.h>

#include <cstring>

#include "golden.h"
#include "test_host.h"

namespace {

constexpr int kEndMessage = 0x402;

std::string Golden(const char* name) {
  return GoldenDir() + "/" + name;
}
std::string Hostile(const char* name) {
  return HostileDir() + "/" + name;
}

// A song that plays on far beyond a minute.
std::string EndlessSong() {
  return Hostile("mpt_no_end_marker.mpt");
}

size_t IndexOf(const std::vector<Event>& events, Call call, size_t from = 0) {
  for (size_t i = from; i < events.size(); ++i) {
    if (events[i].call == call) return i;
  }
  return events.size();
}

bool HasEnded(const std::vector<Event>& events) {
  return CountOf(events, Call::kPostMessage) > 0;
}

bool IsDraining(const std::vector<Event>& events) {
  return CountOf(events, Call::kIsPlaying) >= 3;
}

TEST(PluginPlayback, SetsUpTheHostAndOutputInOrder) {
  struct Case {
    const char* song;
    int chips;
    int kilobits;
  };
  for (const Case& c : {Case{"tmc_1002_tones.tmc", 2, 1411}, Case{"mpt_1002_tones.mpt", 1, 705}}) {
    SCOPED_TRACE(c.song);
    In_Module* module = FreshModule();
    OpenResult = 123;
    OutputRoom = 0;
    ASSERT_EQ(module->Play(Golden(c.song).c_str()), 0);
    module->Stop();
    const std::vector<Event> events = Events();
    std::vector<Event> setup;
    for (const Event& e : events) {
      if (e.call != Call::kCanWrite) setup.push_back(e);
    }
    ASSERT_GE(setup.size(), 7u);
    EXPECT_EQ(setup[0].call, Call::kOpen);
    EXPECT_EQ((std::vector<int>{setup[0].a, setup[0].b, setup[0].c, setup[0].d, setup[0].e}),
              (std::vector<int>{44100, c.chips, 16, -1, -1}));
    EXPECT_EQ(setup[1].call, Call::kSetInfo);
    EXPECT_EQ((std::vector<int>{setup[1].a, setup[1].b, setup[1].c, setup[1].d}),
              (std::vector<int>{c.kilobits, 44, c.chips, 1}));
    EXPECT_EQ(setup[2].call, Call::kSAVSAInit);
    EXPECT_EQ(setup[2].a, 123);
    EXPECT_EQ(setup[2].b, 44100);
    EXPECT_EQ(setup[3].call, Call::kVSASetInfo);
    EXPECT_EQ(setup[3].a, 44100);
    EXPECT_EQ(setup[3].b, c.chips);
    EXPECT_EQ(setup[4].call, Call::kSetVolume);
    EXPECT_EQ(setup[4].a, -666);
    // plugin_Stop: the thread has ended, then the output closes and the visualisation ends.
    EXPECT_EQ(setup[5].call, Call::kClose);
    EXPECT_EQ(setup[6].call, Call::kSAVSADeInit);
    EXPECT_EQ(CountOf(events, Call::kWrite), 0u);
  }
}

TEST(PluginPlayback, PlaysToTheEndAndPostsTheEndMessageOnceAfterTheOutputHasPlayedEverything) {
  In_Module* module = FreshModule();
  PlayingPolls = 3;
  const std::string song = Golden("tmc_1002_tones.tmc");
  ASSERT_EQ(module->Play(song.c_str()), 0);
  ASSERT_TRUE(WaitFor(HasEnded));
  // The decode thread ends after the message: nothing can come after it.
  ASSERT_TRUE(WaitForDecodeThreadEnd());
  const std::vector<Event> events = Events();
  const std::vector<Event> posted = EventsOf(Call::kPostMessage);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].a, kEndMessage);
  EXPECT_EQ(posted[0].b, 0);
  EXPECT_EQ(posted[0].c, 0);
  EXPECT_EQ(posted[0].window, &TestWindow);

  // The message follows the first IsPlaying that answered 0; nothing is written after the end.
  const size_t message = IndexOf(events, Call::kPostMessage);
  size_t last_poll = 0;
  for (size_t i = 0; i < message; ++i) {
    if (events[i].call == Call::kIsPlaying) last_poll = i;
  }
  EXPECT_EQ(events[last_poll].result, 0);
  EXPECT_EQ(CountOf(events, Call::kIsPlaying), 4u);
  EXPECT_EQ(message, events.size() - 1);

  // Every block went to both visualisation feeds, then to Write, with timestamps 13 ms apart;
  // all blocks are full but the last.
  const std::vector<Event> writes = EventsOf(Call::kWrite);
  const std::vector<Event> spectrum = EventsOf(Call::kSAAddPCMData);
  const std::vector<Event> wave = EventsOf(Call::kVSAAddPCMData);
  ASSERT_FALSE(writes.empty());
  ASSERT_EQ(spectrum.size(), writes.size());
  ASSERT_EQ(wave.size(), writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(spectrum[i].a, 2);
    EXPECT_EQ(spectrum[i].b, 16);
    EXPECT_EQ(spectrum[i].c, static_cast<int>(13 * i));
    EXPECT_EQ(wave[i].c, static_cast<int>(13 * i));
    if (i + 1 < writes.size()) {
      EXPECT_EQ(writes[i].a, 576 * 4);
    }
  }
  EXPECT_GT(writes.back().a, 0);
  EXPECT_LE(writes.back().a, 576 * 4);

  // The blocks are the song as it must sound: its first 6 seconds are the golden recording
  // (made, as here, in a process that drew no random number before).
  const std::vector<uint8_t> written = WrittenSinceFlush();
  const Wav golden = ReadWav(song + ".wav");
  ASSERT_GE(written.size(), golden.samples.size() * 2);
  EXPECT_EQ(std::memcmp(written.data(), golden.samples.data(), golden.samples.size() * 2), 0);

  // The thread has ended by itself; Stop still closes the output and frees the song.
  module->Stop();
  const std::vector<Event> after = Events();
  EXPECT_EQ(after[after.size() - 2].call, Call::kClose);
  EXPECT_EQ(after.back().call, Call::kSAVSADeInit);
  char title[2048] = "unchanged";
  module->GetFileInfo(nullptr, title, nullptr);
  EXPECT_STREQ(title, "none");  // the TMC player's name once its song is freed
}

TEST(PluginPlayback, SeekRoundsDownToTheSecondAndTheNextBlockCarriesThatTimestamp) {
  In_Module* module = FreshModule();
  RoomAfterFlushOnly = true;
  ASSERT_EQ(module->Play(EndlessSong().c_str()), 0);
  module->SetOutputTime(61500);
  ASSERT_TRUE(
      WaitFor([](const std::vector<Event>& events) { return CountOf(events, Call::kWrite) >= 2; }));
  module->Stop();
  const std::vector<Event> flushes = EventsOf(Call::kFlush);
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].a, 61000);
  const std::vector<Event> spectrum = EventsOf(Call::kSAAddPCMData);
  ASSERT_GE(spectrum.size(), 2u);
  EXPECT_EQ(spectrum[0].c, 61000);
  EXPECT_EQ(spectrum[1].c, 61013);
  EXPECT_EQ(EventsOf(Call::kVSAAddPCMData)[0].c, 61000);
}

TEST(PluginPlayback, NegativeSeekTargetsRoundTowardsZero) {
  In_Module* module = FreshModule();
  RoomAfterFlushOnly = true;
  ASSERT_EQ(module->Play(EndlessSong().c_str()), 0);
  module->SetOutputTime(-1500);
  ASSERT_TRUE(
      WaitFor([](const std::vector<Event>& events) { return CountOf(events, Call::kWrite) >= 1; }));
  module->Stop();
  ASSERT_EQ(EventsOf(Call::kFlush).size(), 1u);
  EXPECT_EQ(EventsOf(Call::kFlush)[0].a, -1000);
}

TEST(PluginPlayback, PauseAndUnpauseReachTheOutputAndANewPlayIsNotPaused) {
  In_Module* module = FreshModule();
  const std::string song = EndlessSong();
  ASSERT_EQ(module->Play(song.c_str()), 0);
  EXPECT_EQ(module->IsPaused(), 0);
  module->Pause();
  EXPECT_EQ(module->IsPaused(), 1);
  module->UnPause();
  EXPECT_EQ(module->IsPaused(), 0);
  module->Pause();
  module->Stop();
  const std::vector<Event> pauses = EventsOf(Call::kPause);
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_EQ(pauses[0].a, 1);
  EXPECT_EQ(pauses[1].a, 0);
  EXPECT_EQ(pauses[2].a, 1);
  EXPECT_EQ(module->IsPaused(), 1);
  ASSERT_EQ(module->Play(song.c_str()), 0);
  EXPECT_EQ(module->IsPaused(), 0);
  module->Stop();
}

TEST(PluginPlayback, StopWhilePausedEndsTheThreadWithinOnePass) {
  In_Module* module = FreshModule();
  ASSERT_EQ(module->Play(EndlessSong().c_str()), 0);
  ASSERT_TRUE(
      WaitFor([](const std::vector<Event>& events) { return CountOf(events, Call::kWrite) >= 1; }));
  module->Pause();  // the recording output then has no room: the thread sleeps in 20 ms steps
  ASSERT_TRUE(WaitFor([](const std::vector<Event>& events) {
    return !events.empty() && events.back().call == Call::kCanWrite && events.back().result == 0;
  }));
  // The thread tests the stop request on every pass; a thread that missed it would keep
  // Stop waiting for ever.
  ASSERT_TRUE(ReturnsWithin([module] { module->Stop(); }));
  const std::vector<Event> events = Events();
  EXPECT_EQ(CountOf(events, Call::kPostMessage), 0u);
  EXPECT_EQ(events[events.size() - 2].call, Call::kClose);
}

TEST(PluginPlayback, StopWhileDrainingPostsNoEndMessage) {
  In_Module* module = FreshModule();
  PlayingPolls = -1;  // the output never finishes playing
  ASSERT_EQ(module->Play(Golden("mpt_1002_tones.mpt").c_str()), 0);
  ASSERT_TRUE(WaitFor(IsDraining));
  ASSERT_TRUE(ReturnsWithin([module] { module->Stop(); }));
  const std::vector<Event> events = Events();
  EXPECT_EQ(CountOf(events, Call::kPostMessage), 0u);
  EXPECT_EQ(events[events.size() - 2].call, Call::kClose);
  EXPECT_EQ(events.back().call, Call::kSAVSADeInit);
}

TEST(PluginPlayback, SeekWhileDrainingPlaysOnFromTheNewPosition) {
  In_Module* module = FreshModule();
  PlayingPolls = -1;
  const std::string song = Golden("mpt_1002_tones.mpt");
  ASSERT_EQ(module->Play(song.c_str()), 0);
  ASSERT_TRUE(WaitFor(IsDraining));
  const size_t writes_before = EventsOf(Call::kWrite).size();
  module->SetOutputTime(2500);
  ASSERT_TRUE(WaitFor([&](const std::vector<Event>& events) {
    return CountOf(events, Call::kWrite) > writes_before + 10;
  }));
  PlayingPolls = 0;
  ASSERT_TRUE(WaitFor(HasEnded));
  module->Stop();
  const std::vector<Event> events = Events();
  const size_t flush = IndexOf(events, Call::kFlush);
  ASSERT_LT(flush, events.size());
  EXPECT_EQ(events[flush].a, 2000);
  EXPECT_EQ(events[IndexOf(events, Call::kSAAddPCMData, flush)].c, 2000);
  EXPECT_EQ(CountOf(events, Call::kPostMessage), 1u);

  // After the seek the song plays again from 2 s to its end (the emulator's sample clock
  // carries on from where the song ended, so the last frame may fall either way).
  const size_t frames = WrittenSinceFlush().size() / 2;
  EXPECT_NEAR(static_cast<double>(frames), (10080 - 2000) * 44.1, 44.1 * 30);
}

TEST(PluginPlayback, SeekAfterTheEndMessageChangesNothing) {
  In_Module* module = FreshModule();
  ASSERT_EQ(module->Play(Golden("mpt_1002_tones.mpt").c_str()), 0);
  ASSERT_TRUE(WaitFor(HasEnded));
  // The thread has ended with its message, so no seek can start it again.
  ASSERT_TRUE(WaitForDecodeThreadEnd());
  const size_t events_at_end = Events().size();
  module->SetOutputTime(2000);
  module->Stop();
  const std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), events_at_end + 2);  // only Stop's Close and SAVSADeInit
  EXPECT_EQ(events[events_at_end].call, Call::kClose);
  EXPECT_EQ(events[events_at_end + 1].call, Call::kSAVSADeInit);
}

TEST(PluginPlayback, UnknownExtensionShowsTheMessageAndKeepsThePreviousBinding) {
  In_Module* module = FreshModule();
  const std::string tmc = Golden("tmc_1002_tones.tmc");
  ASSERT_EQ(module->Play(tmc.c_str()), 0);
  module->Stop();
  const int tmc_length = module->GetLength();
  EXPECT_EQ(tmc_length, 10020);

  const size_t before = Events().size();
  TempSong foreign({0xff, 0xff, 0, 0}, ".mod");
  EXPECT_EQ(module->Play(foreign.name().c_str()), 1);
  const std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), before + 1);  // the message box and nothing else
  EXPECT_EQ(events.back().call, Call::kMessageBox);
  EXPECT_EQ(events.back().text, "unrecognized file extension");
  EXPECT_EQ(events.back().caption, "Error");
  EXPECT_EQ(events.back().window, &TestWindow);
  // The TMC player stays bound: its (freed) song name and its length.
  EXPECT_EQ(module->GetLength(), tmc_length);
  char title[2048] = "unchanged";
  module->GetFileInfo("", title, nullptr);
  EXPECT_STREQ(title, "none");
}

TEST(PluginPlayback, WithoutAnOutputModulePlayFailsWithAMessage) {
  In_Module* module = FreshModule();
  module->outMod = nullptr;
  EXPECT_EQ(module->Play(Golden("mpt_1002_tones.mpt").c_str()), 1);
  const std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].call, Call::kMessageBox);
  EXPECT_EQ(events[0].text, "No output plug-in");
  EXPECT_EQ(events[0].caption, "Error");
  EXPECT_EQ(events[0].window, &TestWindow);
  // Nothing was bound or loaded.
  char title[2048] = "unchanged";
  module->GetFileInfo(nullptr, title, nullptr);
  EXPECT_STREQ(title, "unchanged");
}

TEST(PluginPlayback, FailedLoadsAndAFailedOpenReturnOneWithoutAMessage) {
  struct Case {
    std::string song;
    int open_result;
  };
  const Case cases[] = {{Hostile("bad_signature.tmc"), 0},
                        {Hostile("empty_file.mpt"), 0},
                        {GoldenDir() + "/missing.tmc", 0},
                        {Golden("mpt_1002_tones.mpt"), -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    In_Module* module = FreshModule();
    OpenResult = c.open_result;
    EXPECT_EQ(module->Play(c.song.c_str()), 1);
    EXPECT_EQ(EventsOf(Call::kMessageBox).size(), 0u);
    EXPECT_EQ(EventsOf(Call::kSAVSAInit).size(), 0u);
    module->Stop();  // frees whatever the failed play left loaded
    EXPECT_EQ(EventsOf(Call::kClose).size(), 1u);
  }
}

TEST(PluginPlayback, TheDecodeThreadWaitsForRoomForAWholeBlock) {
  In_Module* module = FreshModule();
  OutputRoom = 576 * 4 - 1;  // one byte short of a stereo block
  ASSERT_EQ(module->Play(Golden("tmc_1002_tones.tmc").c_str()), 0);
  ASSERT_TRUE(WaitFor(
      [](const std::vector<Event>& events) { return CountOf(events, Call::kCanWrite) >= 3; }));
  EXPECT_EQ(EventsOf(Call::kWrite).size(), 0u);
  OutputRoom = 576 * 4;
  ASSERT_TRUE(
      WaitFor([](const std::vector<Event>& events) { return CountOf(events, Call::kWrite) >= 1; }));
  module->Stop();
}

}  // namespace
