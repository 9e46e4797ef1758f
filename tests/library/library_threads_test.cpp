// Songs as objects: many songs at once in one process, each as it sounds alone, and a process
// whose own rand() the library never touches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "golden.h"
#include "kelmar.h"
#include "song_random.h"

namespace {

constexpr size_t kFrames = 3 * KELMAR_SAMPLE_RATE;

const char* const kSongs[] = {
    "tmc_1001_full.tmc",  "mpt_1001_full.mpt",  "tmc_1004_fast.tmc",  "mpt_1004_fast.mpt",
    "tmc_1003_joins.tm8", "mpt_1007_joins.mpt", "tmc_1007_joins.tmc", "mpt_1002_tones.mpt",
};

// The song's first frames as a lone render gives them (the tests' RenderSong is a library song).
std::vector<int16_t> RenderFile(const std::string& path, size_t frames = kFrames) {
  return RenderSong(path, static_cast<int>(frames));
}

TEST(LibraryThreads, EightSongsAtOnceSoundAsEachAlone) {
  std::vector<std::vector<int16_t>> alone;
  for (const char* name : kSongs) alone.push_back(RenderFile(GoldenDir() + "/" + name));
  std::vector<std::vector<int16_t>> together(std::size(kSongs));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(kSongs); ++i) {
    threads.emplace_back([&, i] { together[i] = RenderFile(GoldenDir() + "/" + kSongs[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < std::size(kSongs); ++i) {
    EXPECT_FALSE(alone[i].empty()) << kSongs[i];
    EXPECT_EQ(together[i], alone[i]) << kSongs[i];
  }
}

TEST(LibraryThreads, TheSameSongOpenedAHundredTimesGivesTheSameBytes) {
  const std::string path = GoldenDir() + "/tmc_1001_full.tmc";
  const std::vector<int16_t> first = RenderFile(path, KELMAR_SAMPLE_RATE);
  ASSERT_FALSE(first.empty());
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(RenderFile(path, KELMAR_SAMPLE_RATE), first) << "opening " << i;
  }
  // Open at once, rendered in turn, a piece each.
  std::vector<kelmar_song*> songs;
  for (int i = 0; i < 100; ++i) songs.push_back(kelmar_open_file(path.c_str(), nullptr));
  std::vector<std::vector<int16_t>> outs(songs.size(), std::vector<int16_t>(first.size()));
  for (size_t done = 0; done < first.size() / 2; done += 441) {
    for (size_t i = 0; i < songs.size(); ++i) {
      ASSERT_EQ(kelmar_render(songs[i], outs[i].data() + 2 * done, 441), 441u);
    }
  }
  for (size_t i = 0; i < songs.size(); ++i) {
    EXPECT_EQ(outs[i], first) << "song " << i;
    kelmar_close(songs[i]);
  }
}

// A host thread that draws from rand() all through a render sees glibc's own sequence, as in a
// process without the library: the songs draw on generators of their own.
TEST(LibraryThreads, TheProcessRandIsLeftToTheHost) {
  constexpr int kHostDraws = 200000;
  std::vector<int> host(kHostDraws);
  std::thread drawer([&] {
    for (int& value : host) value = std::rand();
  });
  std::thread renderer([] { RenderFile(GoldenDir() + "/tmc_1001_full.tmc", 4 * kFrames); });
  renderer.join();
  drawer.join();
  SongRandom fresh = MakeSongRandom(RandomKind::kFresh);
  for (int i = 0; i < kHostDraws; ++i) {
    ASSERT_EQ(static_cast<uint32_t>(host[i]), StepSongRandom(fresh)) << "draw " << i;
  }
}

// The emulator alone: one run of a register stream, the writes of run `run` of stream `stream`
// then 35468 machine cycles (881 or 882 frames).
void DriveRun(kelmar_pokey* pokey, int stream, int run, std::vector<int16_t>& out) {
  int16_t frames[2000];
  kelmar_pokey_write_audctl(pokey, 0, static_cast<uint8_t>(stream == 0 ? 0x00 : 0x01));
  for (int c = 0; c < 4; ++c) {
    kelmar_pokey_write_channel(pokey, c, static_cast<uint8_t>(stream * 37 + run * 11 + c * 5),
                               static_cast<uint8_t>(c == 3 ? 0x08 : 0xA6 + c));
  }
  const size_t got = kelmar_pokey_run(pokey, 35468, frames, 2000);
  out.insert(out.end(), frames, frames + got);
}

TEST(LibraryPokey, EmulatorsDrivenInTurnSoundAsEachAlone) {
  constexpr int kRuns = 50;
  std::vector<int16_t> alone[2];
  for (int stream = 0; stream < 2; ++stream) {
    kelmar_pokey* pokey = kelmar_pokey_create(44100, 1, KELMAR_MIX_MONO);
    ASSERT_NE(pokey, nullptr);
    for (int run = 0; run < kRuns; ++run) DriveRun(pokey, stream, run, alone[stream]);
    kelmar_pokey_destroy(pokey);
  }
  // 50 runs of 35468 cycles hold 44098.8 sample intervals.
  EXPECT_EQ(alone[0].size(), 44099u);
  kelmar_pokey* pokeys[2] = {kelmar_pokey_create(44100, 1, KELMAR_MIX_MONO),
                             kelmar_pokey_create(44100, 1, KELMAR_MIX_MONO)};
  std::vector<int16_t> in_turn[2];
  for (int run = 0; run < kRuns; ++run) {
    for (int stream = 0; stream < 2; ++stream)
      DriveRun(pokeys[stream], stream, run, in_turn[stream]);
  }
  for (int stream = 0; stream < 2; ++stream) {
    EXPECT_EQ(in_turn[stream], alone[stream]) << "stream " << stream;
    kelmar_pokey_destroy(pokeys[stream]);
  }
  EXPECT_EQ(kelmar_pokey_create(44100, 1, KELMAR_MIX_STEREO), nullptr);
  EXPECT_EQ(kelmar_pokey_create(1000, 1, KELMAR_MIX_MONO), nullptr);
  EXPECT_EQ(kelmar_pokey_create(44100, 3, KELMAR_MIX_MONO), nullptr);
}

TEST(LibraryPokey, FramesLeftOverCarryToTheNextRun) {
  kelmar_pokey* whole = kelmar_pokey_create(44100, 2, KELMAR_MIX_STEREO);
  kelmar_pokey* pieces = kelmar_pokey_create(44100, 2, KELMAR_MIX_STEREO);
  for (kelmar_pokey* pokey : {whole, pieces}) {
    kelmar_pokey_write_audctl(pokey, 1, 0x50);
    for (int c = 0; c < 8; ++c) {
      kelmar_pokey_write_channel(pokey, c, static_cast<uint8_t>(20 + c),
                                 static_cast<uint8_t>(0xA4));
    }
  }
  int16_t expected[2 * 4410];
  ASSERT_EQ(kelmar_pokey_run(whole, 177345, expected, 4410), 4410u);
  int16_t got[2 * 4410];
  size_t done = kelmar_pokey_run(pieces, 177345, got, 1000);
  EXPECT_EQ(done, 1000u);
  while (done < 4410) {
    const size_t more =
        kelmar_pokey_run(pieces, 0, got + 2 * done, std::min<size_t>(1000, 4410 - done));
    ASSERT_GT(more, 0u);
    done += more;
  }
  EXPECT_EQ(std::vector<int16_t>(got, got + 2 * 4410),
            std::vector<int16_t>(expected, expected + 2 * 4410));
  EXPECT_EQ(kelmar_pokey_write_channel(whole, 8, 0, 0), -1);
  kelmar_pokey_destroy(whole);
  kelmar_pokey_destroy(pieces);
}

}  // namespace
