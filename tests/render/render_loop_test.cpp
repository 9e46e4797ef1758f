// The render loop driven by a small fake player.
#include <gtest/gtest.h>

#include <vector>

#include "pokey.h"
#include "pokey_state.h"
#include "song.h"

namespace {

// The fake player: a fixed number of calls per frame, an end after a given number of calls,
// and a record of how many sample frames were made before each call.
struct FakeSettings {
  int fpj = 1;
  int calls_before_end = 1 << 30;
  uint8_t audctl = 0;
  uint8_t audf = 0;
  uint8_t audc = 0;
};
struct FakeSong {
  FakeSettings set;
  int calls = 0;
  int frames_before_block = 0;  // frames of the blocks returned so far
  std::vector<int> frames_at_call;
  const PokeyState* pokey = nullptr;
};
FakeSong song;

const FakeSettings& Settings(const void*) {
  return song.set;
}

int FakeCall(void*) {
  if (song.calls >= song.set.calls_before_end) return -1;
  song.frames_at_call.push_back(song.frames_before_block + GetBufferCounter(*song.pokey));
  ++song.calls;
  return 0;
}

constexpr PlayerInterface kFakePlayer = {
    [](SongRandom*) -> void* { return nullptr; },
    [](void*) {},
    [](void*, const char*) { return -1; },
    [](void*) {},
    [](void*) { song.calls = 0; },
    [](const void* state) { return Settings(state).fpj; },
    [](const void*) { return 0; },
    [](const void*) { return ""; },
    FakeCall,
    [](void*, int32_t) {},
    [](const void* state, uint8_t) { return Settings(state).audf; },
    [](const void* state, uint8_t) { return Settings(state).audc; },
    [](const void* state, uint8_t) { return Settings(state).audctl; },
    [](void*, const uint8_t*, size_t, const char*) { return -1; },
    [](const void*) { return true; },
};

Song& Engine() {
  static Song engine(RandomKind::kFresh);
  return engine;
}

void BindFake(uint8_t chips, FakeSettings settings) {
  song = FakeSong{};
  song.set = settings;
  Song& engine = Engine();
  song.pokey = engine.Pokey;
  engine.Player = &kFakePlayer;
  engine.PlayerState = &song;
  engine.EmulatedPokeys = chips;
  StartRendering(engine);
}

const PokeyState& Pokey() {
  return *Engine().Pokey;
}

int RenderBlock() {
  const int bytes = get_576_samples(Engine());
  song.frames_before_block += bytes / (kBytesPerSample * Engine().EmulatedPokeys);
  return bytes;
}

TEST(RenderLoop, FullBlocksHoldOneSamplePerChip) {
  for (uint8_t chips : {uint8_t{1}, uint8_t{2}}) {
    BindFake(chips, {});
    EXPECT_EQ(Engine().PlayerRate, 50);
    for (int block = 0; block < 5; ++block) EXPECT_EQ(RenderBlock(), 576 * 2 * chips);
    EXPECT_EQ(GetBufferCounter(Pokey()), 0);
  }
}

TEST(RenderLoop, EndInsideABlockGivesAShortBlockThenNothing) {
  // Player calls come every 35468 cycles, about 882 frames: the third call (at frame 1764)
  // reports the end inside the fourth block.
  BindFake(2, {.calls_before_end = 2});
  EXPECT_EQ(RenderBlock(), 576 * 4);
  EXPECT_EQ(RenderBlock(), 576 * 4);
  EXPECT_EQ(RenderBlock(), 576 * 4);
  // The third call falls on cycle 2 * 35468 and sees the samples up to that cycle.
  const int64_t frames_at_end = int64_t{2} * 35468 * 44100 / 1773447 + 1;
  EXPECT_EQ(frames_at_end, 1764);
  EXPECT_EQ(RenderBlock(), (frames_at_end - 3 * 576) * 4);
  EXPECT_EQ(RenderBlock(), 0);
  EXPECT_EQ(RenderBlock(), 0);
}

TEST(RenderLoop, EndAtTheFirstCallStillGivesTheSampleDueWithIt) {
  // The first sample falls on the same cycle as the first call and is made first.
  BindFake(1, {.calls_before_end = 0});
  EXPECT_EQ(RenderBlock(), 2);
  EXPECT_EQ(RenderBlock(), 0);
}

struct RateCase {
  int fpj;
  int rate;
};

class PlayerInterval : public ::testing::TestWithParam<RateCase> {};

TEST_P(PlayerInterval, CallsFallEveryTruncatedIntervalWhateverTheBlocks) {
  BindFake(1, {.fpj = GetParam().fpj});
  EXPECT_EQ(Engine().PlayerRate, GetParam().rate);
  for (int block = 0; block < 40; ++block) ASSERT_EQ(RenderBlock(), 1152);
  const int64_t interval = 1773447 / GetParam().rate;
  ASSERT_GT(song.frames_at_call.size(), 10u);
  for (size_t i = 0; i < song.frames_at_call.size(); ++i) {
    // Sample j falls on cycle ceil(j * 1773447 / 44100); a sample due on the same cycle as a
    // call is made first. So call i sees every sample at or before cycle i * interval.
    const int64_t expected = static_cast<int64_t>(i) * interval * 44100 / 1773447 + 1;
    ASSERT_EQ(song.frames_at_call[i], expected) << "call " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PlayerInterval,
                         ::testing::Values(RateCase{1, 50}, RateCase{2, 100}, RateCase{3, 150}),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.rate) + "_calls_per_second";
                         });

TEST(RenderLoop, StartSilencesEveryChannel) {
  BindFake(2, {});
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(Pokey().AUDF[c], 100);
    EXPECT_EQ(Pokey().AUDC[c], 0);
    EXPECT_EQ(Pokey().FreqCounterChannelAdd[c], 28 * 101);
  }
  EXPECT_EQ(Pokey().CyclesCounter, 0);
  EXPECT_EQ(Pokey().MixMode, kMixStereo);
  BindFake(1, {});
  EXPECT_EQ(Pokey().MixMode, kMixMono);
}

TEST(RenderLoop, AudctlReachesTheEmulatorBeforeTheChannels) {
  // With the 15 kHz bit the channels' dividers are computed from 112 cycles, which only
  // happens when AUDCTL is written before AUDF and AUDC.
  BindFake(2, {.audctl = 0x01, .audf = 9, .audc = 0xA4});
  RenderBlock();
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Pokey().FreqCounterChannelAdd[c], 112 * 10) << c;
  EXPECT_EQ(Pokey().AUDCTL[1], 0x01);
}

}  // namespace
