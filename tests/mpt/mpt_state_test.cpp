// Songs in states of their own: several played at once, call by call in turn, each give the
// register trace that the song gives alone, and deleting a state frees whatever it holds (the
// sanitizer build reports anything left behind).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "mpt_player.h"
#include "mpt_song_writer.h"
#include "owned_mpt_state.h"
#include "song_random.h"

namespace {

std::string GoldenSong(const std::string& song) {
  return GoldenDir() + "/" + song + ".mpt";
}

// The song's stored register trace: its calls played alone from the start in a fresh process.
std::vector<std::string> AloneTrace(const std::string& song) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileText(GoldenSong(song) + ".regs.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct InterleavedCase {
  const char* what;
  std::vector<std::string> songs;
};

const InterleavedCase kInterleaved[] = {
    {"two songs", {"mpt_1001_full", "mpt_1004_fast"}},
    {"two songs with joined channels", {"mpt_1003_joins", "mpt_1007_joins"}},
    {"the same song twice", {"mpt_1005_full", "mpt_1005_full"}},
    {"all eight",
     {"mpt_1001_full", "mpt_1002_tones", "mpt_1003_joins", "mpt_1004_fast", "mpt_1005_full",
      "mpt_1006_tones", "mpt_1007_joins", "mpt_1008_fast"}},
};

TEST(MptStates, SongsPlayedInTurnEachGiveTheirTraceAlone) {
  for (const InterleavedCase& test : kInterleaved) {
    SCOPED_TRACE(test.what);
    std::vector<std::unique_ptr<OwnedMptState>> states;
    std::vector<std::vector<std::string>> expected;
    std::vector<std::vector<std::string>> got(test.songs.size());
    for (const std::string& song : test.songs) {
      states.push_back(std::make_unique<OwnedMptState>());
      ASSERT_EQ(mpt_LoadFile(**states.back(), GoldenSong(song).c_str()), 0) << song;
      mpt_Reset(**states.back());
      expected.push_back(AloneTrace(song));
      ASSERT_FALSE(expected.back().empty()) << song;
    }
    // One call of each song in turn, until every song has ended.
    std::vector<bool> ended(test.songs.size(), false);
    for (size_t playing = test.songs.size(); playing > 0;) {
      for (size_t i = 0; i < states.size(); ++i) {
        if (ended[i]) continue;
        MptState& s = **states[i];
        if (mpt_PlayerCall(s) < 0 || got[i].size() > expected[i].size()) {
          ended[i] = true;
          --playing;
          continue;
        }
        got[i].push_back(RegisterLine(s));
      }
    }
    for (size_t i = 0; i < states.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "state " << i << ", " << test.songs[i]);
      for (size_t k = 0; k < got[i].size() && k < expected[i].size(); ++k) {
        ASSERT_EQ(got[i][k], expected[i][k]) << "player call " << k;
      }
      EXPECT_EQ(got[i].size(), expected[i].size()) << "player calls before the end";
    }
  }
}

// Each state draws from the generator it was given and from nothing else: two states on two
// generators in the same start draw alike, whatever the other draws meanwhile.
TEST(MptStates, EachStateDrawsFromItsOwnGenerator) {
  MptSong song = OneChannelSong({Instr(0), Note(10)}, [] {
    MptInstrument noise;
    noise.Steady(0xAF);
    for (int step = 0; step < 16; ++step) noise.command[step] = Command(7);
    noise.params[0] = 0xFF;
    return noise;
  }());
  OwnedMptState first;
  OwnedMptState second;
  ASSERT_EQ(LoadMpt(*first, song), 0);
  ASSERT_EQ(LoadMpt(*second, song), 0);
  mpt_Reset(*first);
  mpt_Reset(*second);
  SongRandom expected = MakeSongRandom(RandomKind::kFresh);
  for (int frame = 0; frame < 16; ++frame) {
    ASSERT_EQ(mpt_PlayerCall(*first), 0);
    const uint32_t draw = DrawSongRandom(expected);
    EXPECT_EQ(mpt_GetAUDF(*first, 0), draw % 255) << "frame " << frame;
    if (frame % 2 == 0) {  // the second song lags behind, then catches up
      ASSERT_EQ(mpt_PlayerCall(*second), 0);
      ASSERT_EQ(mpt_PlayerCall(*second), 0);
    }
  }
  // The second state has drawn as many values as the first, from its own generator.
  EXPECT_EQ(first.random().front, second.random().front);
  EXPECT_EQ(first.random().rear, second.random().rear);
  EXPECT_EQ(mpt_GetAUDF(*first, 0), mpt_GetAUDF(*second, 0));
}

// What a state holds when it is deleted: the deletion frees all of it.
struct DeletedCase {
  const char* what;
  bool load;
  int calls;
  bool free_first;
};

const DeletedCase kDeleted[] = {
    {"never loaded", false, 0, false},
    {"loaded", true, 0, false},
    {"loaded and played", true, 500, false},
    {"loaded, played and freed", true, 10, true},
};

TEST(MptStates, DeletingAStateFreesWhatItHolds) {
  for (const DeletedCase& test : kDeleted) {
    SCOPED_TRACE(test.what);
    SongRandom random = MakeSongRandom(RandomKind::kFresh);
    MptState* state = mpt_NewState(&random);
    ASSERT_NE(state, nullptr);
    if (test.load) {
      ASSERT_EQ(mpt_LoadFile(*state, GoldenSong("mpt_1001_full").c_str()), 0);
      mpt_Reset(*state);
    }
    for (int k = 0; k < test.calls; ++k) mpt_PlayerCall(*state);
    if (test.free_first) mpt_Free(*state);
    mpt_DeleteState(state);
  }
  mpt_DeleteState(nullptr);
}

TEST(MptStates, LoadingAgainReplacesTheSongAndDeletingFreesTheLast) {
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  MptState* state = mpt_NewState(&random);
  ASSERT_NE(state, nullptr);
  for (const char* song : {"mpt_1001_full", "mpt_1002_tones", "mpt_1003_joins"}) {
    ASSERT_EQ(mpt_LoadFile(*state, GoldenSong(song).c_str()), 0) << song;
  }
  EXPECT_EQ(mpt_GetSongName(*state), GoldenSong("mpt_1003_joins"));
  mpt_DeleteState(state);
}

}  // namespace
