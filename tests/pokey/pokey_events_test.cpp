// The event loop: order of events at the same instant, the sample clock, channel flips,
// random draws, the filter and joined pairs.
#include <cmath>

#include "pokey_fixture.h"

namespace {

TEST_F(PokeyTest, FirstCallHandlesAllChannelsThenOneSampleThenThePlayer) {
  Init(2);
  SetCyclesCounter(pokey_, 0);
  // After InitPokey every channel has AUDC 0, which draws once per event.
  ScriptRand({1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
  EXPECT_EQ(RandDraws(), 8);
  EXPECT_EQ(pokey_.BufferCounter, 1);
  EXPECT_EQ(pokey_.FreqCounterPlayer, 41);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(pokey_.FreqCounterChannel[c], 28) << c;
  EXPECT_EQ(Sample(0, 0), kSilence);
  EXPECT_EQ(Sample(0, 1), kSilence);
}

TEST_F(PokeyTest, SampleClockRunsAtExactlyTheSampleRate) {
  Init(1, 1);
  for (int c = 0; c < 4; ++c) SoundFC(pokey_, static_cast<uint8_t>(c), 255, 0x10);
  SetCyclesCounter(pokey_, kFarAway);
  const int expected[] = {41, 40, 40, 40, 41, 40, 40, 40, 40, 41};
  int32_t before = pokey_.CyclesCounter;
  ASSERT_EQ(EmulatePokeys(pokey_), kBufferFull);  // sample 0 at time 0, then the buffer is full
  for (int interval : expected) {
    EXPECT_EQ(before - pokey_.CyclesCounter, interval);
    before = pokey_.CyclesCounter;
    SetBufferCounter(pokey_, 0);
    ASSERT_EQ(EmulatePokeys(pokey_), kBufferFull);
  }
  // 44100 samples take exactly one second of machine cycles.
  Init(1, 1);
  SetCyclesCounter(pokey_, kFarAway);
  for (int i = 0; i < 44100; ++i) {  // call i ends where sample i + 1 is due
    SetBufferCounter(pokey_, 0);
    ASSERT_EQ(EmulatePokeys(pokey_), kBufferFull);
  }
  EXPECT_EQ(kFarAway - pokey_.CyclesCounter, kMachineCyclesPerSecond);
}

TEST_F(PokeyTest, SampleDueWithThePlayerIsWrittenFirst) {
  Init(1, 4);
  SetCyclesCounter(pokey_, 41);  // the second sample is due at cycle 41 too
  EXPECT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
  EXPECT_EQ(pokey_.BufferCounter, 2);
}

TEST_F(PokeyTest, FullBufferReturnsBeforeThePlayerAndTheSampleComesFirstAfterwards) {
  Init(1, 1);
  SetCyclesCounter(pokey_, 41);
  EXPECT_EQ(EmulatePokeys(pokey_),
            kBufferFull);  // sample 0 written, sample 1 finds the buffer full
  EXPECT_EQ(pokey_.CyclesCounter, 0);
  SetBufferCounter(pokey_, 0);
  EXPECT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
  EXPECT_EQ(pokey_.BufferCounter, 1);
}

TEST_F(PokeyTest, FullBlockThenResumesWithTheSampleThatWasDue) {
  Init(1, 576);
  SoundFC(pokey_, 0, 100, 0xAF);
  EXPECT_EQ(RunBlock(), kBufferFull);
  EXPECT_EQ(pokey_.BufferCounter, 576);
  EXPECT_EQ(pokey_.FreqCounterPlayer, 0);
  const int32_t cycles_at_full = pokey_.CyclesCounter;
  const std::vector<uint8_t> first_block = buffer_;
  SetBufferCounter(pokey_, 0);
  SetCyclesCounter(pokey_, cycles_at_full);
  EXPECT_EQ(EmulatePokeys(pokey_), kBufferFull);
  EXPECT_EQ(pokey_.BufferCounter, 576);
  // The whole block spans 576 sample intervals: resumption lost no time.
  int64_t expected_cycles = static_cast<int64_t>(std::ceil(1152.0 * 1773447 / 44100));
  EXPECT_EQ(kFarAway - pokey_.CyclesCounter, expected_cycles);
}

TEST_F(PokeyTest, ChannelBeforeSampleAtTheSameInstantSampleSeesOldLevel) {
  Init(1, 4);
  // A pure tone that flips at cycle 0 (the first event) and then every 41 cycles, the same
  // instant as the second sample (the first interval after init is 41).
  SetAUDCTL(pokey_, 0, 0x40);
  SoundFC(pokey_, 0, 37, 0xAF);  // machine clock: 37 + 4 = 41 cycles
  ASSERT_EQ(pokey_.FreqCounterChannelAdd[0], 41);
  EXPECT_EQ(RunBlock(), kBufferFull);
  // Frame 0 (cycle 0): the flip at cycle 0 came first, so the ramp is at its start: level 0.
  EXPECT_EQ(Sample(0), kSilence);
  // Frame 1 (cycle 41): the channel's second flip starts a ramp down from full level; the
  // sample sees the level where that ramp starts.
  EXPECT_EQ(Sample(1), Converted(0x3C000000));
}

TEST_F(PokeyTest, LowestChannelGoesFirstAtTheSameInstant) {
  Init(1, 1);
  // Channels 0 and 1 draw a random bit at every event (distortion 0x80); the first draw
  // returns 1 and flips only the channel that is handled first.
  SoundFC(pokey_, 0, 0, 0x8F);
  SoundFC(pokey_, 1, 0, 0x8F);
  SoundFC(pokey_, 2, 0, 0x1F);
  SoundFC(pokey_, 3, 0, 0x10);
  ScriptRand({1, 0});
  SetCyclesCounter(pokey_, 0);
  EXPECT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
  EXPECT_EQ(pokey_.ChannelState[0], 1);
  EXPECT_EQ(pokey_.ChannelState[1], 0);
}

struct DistortionCase {
  uint8_t audc_high;
  bool draws;
};

void PrintTo(const DistortionCase& dc, std::ostream* os) {
  *os << "AUDC high nibble " << int(dc.audc_high);
}

class DistortionDrawTest : public PokeyTest,
                           public ::testing::WithParamInterface<DistortionCase> {};

TEST_P(DistortionDrawTest, OnlyNoiseDistortionsDrawOncePerEvent) {
  Init(1, 576);
  for (int c = 0; c < 4; ++c)
    SoundFC(pokey_, static_cast<uint8_t>(c), 0, static_cast<uint8_t>(GetParam().audc_high | 8));
  ScriptRand({});
  EXPECT_EQ(RunBlock(), kBufferFull);
  // Every channel has an event every 28 cycles from cycle 0 on.
  const int32_t elapsed = kFarAway - pokey_.CyclesCounter;
  const int events = 4 * (elapsed / 28 + 1);
  EXPECT_EQ(RandDraws(), GetParam().draws ? events : 0);
}

INSTANTIATE_TEST_SUITE_P(Distortions, DistortionDrawTest,
                         ::testing::Values(DistortionCase{0x00, true}, DistortionCase{0x20, false},
                                           DistortionCase{0x40, false}, DistortionCase{0x60, false},
                                           DistortionCase{0x80, true}, DistortionCase{0xA0, false},
                                           DistortionCase{0xC0, false}, DistortionCase{0xE0, false},
                                           DistortionCase{0x10, false},
                                           DistortionCase{0x90, false}));

TEST_F(PokeyTest, PureToneFlipsAtEveryChannelEvent) {
  Init(1, 576);
  SoundFC(pokey_, 0, 100, 0xAF);
  EXPECT_EQ(RunBlock(), kBufferFull);
  // Count level changes: one flip every 28 * 101 = 2828 cycles.
  const int32_t elapsed = kFarAway - pokey_.CyclesCounter;
  int changes = 0;
  for (int i = 1; i < 576; ++i)
    changes +=
        Sample(i) != Sample(i - 1) && (Sample(i) == kSilence || Sample(i) == Converted(0x3C000000));
  EXPECT_EQ(changes, elapsed / 2828 + 1);  // flips at cycles 0, 2828, ...
}

TEST_F(PokeyTest, PolynomialDistortionFollowsThePatternBits) {
  // Distortion 0xC0 flips when the 4-bit pattern bit is 1. With phase 0 and a period of 28
  // cycles, channel 0 reads bit (28 k) mod 15 of the pattern at event k.
  ScriptRand({0, 0});
  InitPokey(pokey_, 44100, 1);
  std::vector<uint8_t> buf(2 * 576);
  SetExternalBuffer(pokey_, buf.data(), 576, kMixMono);
  SoundFC(pokey_, 0, 0, 0xC8);
  SetCyclesCounter(pokey_, 28 * 30 + 1);
  ASSERT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
  int flips = 0;
  for (int k = 0; k <= 30; ++k) flips += (0x7ac8 >> ((28 * k) % 15)) & 1;
  EXPECT_EQ(pokey_.ChannelState[0], flips & 1);
}

TEST_F(PokeyTest, FilterForcesTheFilteredChannelDownOnlyWhenEnabled) {
  for (uint8_t audctl : {uint8_t{0x00}, uint8_t{0x04}, uint8_t{0x02}}) {
    Init(1, 576);
    SetAUDCTL(pokey_, 0, audctl);
    SoundFC(pokey_, 0, 200, 0xAF);  // goes up at cycle 0, next event far away
    SoundFC(pokey_, 2, 2, 0xA0);    // silent itself, an event every 84 cycles
    SetCyclesCounter(pokey_, 85);
    ASSERT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
    if (audctl == 0x04) {
      // Channel 2's event at cycle 0 came after channel 0's flip and forced it down again.
      EXPECT_EQ(pokey_.ChannelState[0], 0);
      EXPECT_EQ(pokey_.WaveTo[0], 0);
      EXPECT_EQ(pokey_.WaveFrom[0], 0);
    } else {
      EXPECT_EQ(pokey_.ChannelState[0], 1) << "AUDCTL " << int(audctl);
      EXPECT_EQ(pokey_.WaveTo[0], 0x3C000000);
    }
  }
}

TEST_F(PokeyTest, JoinedLowChannelRestartsAtEveryHighChannelEvent) {
  Init(1, 576);
  SetAUDCTL(pokey_, 0, 0x10);
  SoundFC(pokey_, 0, 2, 0xA0);  // low: period 256 * 28, restarted from 28 * 3
  SoundFC(pokey_, 1, 0, 0xA0);  // high: 28 * (2 + 0 + 1) = 84
  ASSERT_EQ(pokey_.FreqCounterChannelAdd[1], 84);
  SetCyclesCounter(pokey_, 85);
  ASSERT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
  // Cycle 0: low fires (reload 7168), high fires and restarts low at 84. Cycle 84: low fires
  // first (reload 7168), then high restarts it at 84 again.
  EXPECT_EQ(pokey_.FreqCounterChannel[0], 84 - 1);
  EXPECT_EQ(pokey_.FreqCounterChannel[1], 84 - 1);
}

}  // namespace
