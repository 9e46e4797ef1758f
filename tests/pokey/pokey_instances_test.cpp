// Emulators as objects: states driven side by side, call by call or in threads of their own,
// each sound exactly as when driven alone.
#include <thread>
#include <vector>

#include "pokey_fixture.h"
#include "register_stream.h"

namespace {

constexpr int kCalls = 300;

// Different chips, mixers, buffers and rates, the detached channels' path among them (44100 Hz
// with buffers of up to 1024 frames).
const StreamCase kStreams[] = {
    {"stereo", 44100, 2, kMixStereo, 576, 21, false},
    {"mono_1024", 44100, 1, kMixMono, 1024, 22, true},
    {"mixed_48000", 48000, 2, kMixMonoMixed, 333, 23, false},
    {"stereo_resting", 44100, 2, kMixStereo, 576, 24, true},
};

// A stream rendered by a state and a fresh generator of its own.
struct OwnRender {
  explicit OwnRender(const StreamCase& stream)
      : random(MakeSongRandom(RandomKind::kFresh)),
        pokey(NewPokeyState(&random)),
        render(*pokey, stream) {}
  SongRandom random;
  OwnedPokey pokey;
  StreamRender render;
};

std::vector<uint8_t> RenderAlone(const StreamCase& stream) {
  OwnRender own(stream);
  for (int call = 0; call < kCalls; ++call) own.render.Call();
  return own.render.frames();
}

TEST(PokeyInstances, ANewStateHoldsWhatAFreshProcessHad) {
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  const OwnedPokey pokey{NewPokeyState(&random)};
  ASSERT_NE(pokey, nullptr);
  EXPECT_EQ(pokey->Random, &random);
  EXPECT_EQ(pokey->NumberOfPokeys, 0);
  EXPECT_EQ(pokey->CyclesCounter, 0);
  EXPECT_EQ(pokey->BufferPointer, nullptr);
  EXPECT_EQ(pokey->BufferCounter, 0);
  EXPECT_EQ(pokey->MixPokeys, nullptr);
  EXPECT_EQ(pokey->MixMode, kNoMixer);
  EXPECT_FALSE(pokey->FlipTableBuilt);
  EXPECT_FALSE(pokey->StepRampsBuilt);
  for (int c = 0; c < kMaxChannels; ++c) {
    EXPECT_EQ(pokey->FreqCounterChannelAddJoin[c], 0) << c;
    EXPECT_EQ(pokey->WaveTo[c], 0) << c;
  }
}

TEST(PokeyInstances, TwoStatesInterleavedCallByCallEachSoundAsAlone) {
  const std::pair<int, int> kPairs[] = {{0, 1}, {2, 3}, {1, 2}, {0, 3}};
  ScriptRand({});
  for (const auto& [a, b] : kPairs) {
    OwnRender first(kStreams[a]);
    OwnRender second(kStreams[b]);
    for (int call = 0; call < kCalls; ++call) {
      first.render.Call();
      second.render.Call();
    }
    EXPECT_EQ(first.render.frames(), RenderAlone(kStreams[a])) << kStreams[a].name;
    EXPECT_EQ(second.render.frames(), RenderAlone(kStreams[b])) << kStreams[b].name;
  }
  EXPECT_EQ(RandDraws(), 0);  // fresh generators leave rand() alone
}

TEST(PokeyInstances, FourThreadsEachWithItsOwnStateSoundAsAlone) {
  std::vector<std::vector<uint8_t>> alone;
  for (const StreamCase& stream : kStreams) alone.push_back(RenderAlone(stream));
  std::vector<std::vector<uint8_t>> threaded(std::size(kStreams));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(kStreams); ++i) {
    threads.emplace_back([&, i] { threaded[i] = RenderAlone(kStreams[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < std::size(kStreams); ++i) {
    EXPECT_FALSE(alone[i].empty());
    EXPECT_EQ(threaded[i], alone[i]) << kStreams[i].name;
  }
}

}  // namespace
