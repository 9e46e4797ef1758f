// The event loop: order of events at the same instant, the sample clock, channel flips,
// random draws, the filter and joined pairs.
#include <cmath>

#include "pokey_fixture.h"

namespace {

TEST_F(PokeyTest, FirstCallHandlesAllChannelsThenOneSampleThenThePlayer) {
  Init(2);
  SetCyclesCounter(0);
  // After InitPokey every channel has AUDC 0, which draws once per event.
  ScriptRand({1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(EmulatePokeys(), kPlayerCallDue);
  EXPECT_EQ(RandDraws(), 8);
  EXPECT_EQ(BufferCounter, 1);
  EXPECT_EQ(FreqCounterPlayer, 41);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(FreqCounterChannel[c], 28) << c;
  EXPECT_EQ(Sample(0, 0), kSilence);
  EXPECT_EQ(Sample(0, 1), kSilence);
}

TEST_F(PokeyTest, SampleClockRunsAtExactlyTheSampleRate) {
  Init(1, 1);
  for (int c = 0; c < 4; ++c) SoundFC(static_cast<uint8_t>(c), 255, 0x10);
  SetCyclesCounter(kFarAway);
  const int expected[] = {41, 40, 40, 40, 41, 40, 40, 40, 40, 41};
  int32_t before = CyclesCounter;
  ASSERT_EQ(EmulatePokeys(), kBufferFull);  // sample 0 at time 0, then the buffer is full
  for (int interval : expected) {
    EXPECT_EQ(before - CyclesCounter, interval);
    before = CyclesCounter;
    SetBufferCounter(0);
    ASSERT_EQ(EmulatePokeys(), kBufferFull);
  }
  // 44100 samples take exactly one second of machine cycles.
  Init(1, 1);
  SetCyclesCounter(kFarAway);
  for (int i = 0; i < 44100; ++i) {  // call i ends where sample i + 1 is due
    SetBufferCounter(0);
    ASSERT_EQ(EmulatePokeys(), kBufferFull);
  }
  EXPECT_EQ(kFarAway - CyclesCounter, kMachineCyclesPerSecond);
}

TEST_F(PokeyTest, SampleDueWithThePlayerIsWrittenFirst) {
  Init(1, 4);
  SetCyclesCounter(41);  // the second sample is due at cycle 41 too
  EXPECT_EQ(EmulatePokeys(), kPlayerCallDue);
  EXPECT_EQ(BufferCounter, 2);
}

TEST_F(PokeyTest, FullBufferReturnsBeforeThePlayerAndTheSampleComesFirstAfterwards) {
  Init(1, 1);
  SetCyclesCounter(41);
  EXPECT_EQ(EmulatePokeys(), kBufferFull);  // sample 0 written, sample 1 finds the buffer full
  EXPECT_EQ(CyclesCounter, 0);
  SetBufferCounter(0);
  EXPECT_EQ(EmulatePokeys(), kPlayerCallDue);
  EXPECT_EQ(BufferCounter, 1);
}

TEST_F(PokeyTest, FullBlockThenResumesWithTheSampleThatWasDue) {
  Init(1, 576);
  SoundFC(0, 100, 0xAF);
  EXPECT_EQ(RunBlock(), kBufferFull);
  EXPECT_EQ(BufferCounter, 576);
  EXPECT_EQ(FreqCounterPlayer, 0);
  const int32_t cycles_at_full = CyclesCounter;
  const std::vector<uint8_t> first_block = buffer_;
  SetBufferCounter(0);
  SetCyclesCounter(cycles_at_full);
  EXPECT_EQ(EmulatePokeys(), kBufferFull);
  EXPECT_EQ(BufferCounter, 576);
  // The whole block spans 576 sample intervals: resumption lost no time.
  int64_t expected_cycles = static_cast<int64_t>(std::ceil(1152.0 * 1773447 / 44100));
  EXPECT_EQ(kFarAway - CyclesCounter, expected_cycles);
}

TEST_F(PokeyTest, ChannelBeforeSampleAtTheSameInstantSampleSeesOldLevel) {
  Init(1, 4);
  // A pure tone that flips at cycle 0 (the first event) and then every 41 cycles, the same
  // instant as the second sample (the first interval after init is 41).
  SetAUDCTL(0, 0x40);
  SoundFC(0, 37, 0xAF);  // machine clock: 37 + 4 = 41 cycles
  ASSERT_EQ(FreqCounterChannelAdd[0], 41);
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
  SoundFC(0, 0, 0x8F);
  SoundFC(1, 0, 0x8F);
  SoundFC(2, 0, 0x1F);
  SoundFC(3, 0, 0x10);
  ScriptRand({1, 0});
  SetCyclesCounter(0);
  EXPECT_EQ(EmulatePokeys(), kPlayerCallDue);
  EXPECT_EQ(ChannelState[0], 1);
  EXPECT_EQ(ChannelState[1], 0);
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
    SoundFC(static_cast<uint8_t>(c), 0, static_cast<uint8_t>(GetParam().audc_high | 8));
  ScriptRand({});
  EXPECT_EQ(RunBlock(), kBufferFull);
  // Every channel has an event every 28 cycles from cycle 0 on.
  const int32_t elapsed = kFarAway - CyclesCounter;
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
  SoundFC(0, 100, 0xAF);
  EXPECT_EQ(RunBlock(), kBufferFull);
  // Count level changes: one flip every 28 * 101 = 2828 cycles.
  const int32_t elapsed = kFarAway - CyclesCounter;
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
  InitPokey(44100, 1);
  std::vector<uint8_t> buf(2 * 576);
  SetExternalBuffer(buf.data(), 576, kMixMono);
  SoundFC(0, 0, 0xC8);
  SetCyclesCounter(28 * 30 + 1);
  ASSERT_EQ(EmulatePokeys(), kPlayerCallDue);
  int flips = 0;
  for (int k = 0; k <= 30; ++k) flips += (0x7ac8 >> ((28 * k) % 15)) & 1;
  EXPECT_EQ(ChannelState[0], flips & 1);
}

TEST_F(PokeyTest, FilterForcesTheFilteredChannelDownOnlyWhenEnabled) {
  for (uint8_t audctl : {uint8_t{0x00}, uint8_t{0x04}, uint8_t{0x02}}) {
    Init(1, 576);
    SetAUDCTL(0, audctl);
    SoundFC(0, 200, 0xAF);  // goes up at cycle 0, next event far away
    SoundFC(2, 2, 0xA0);    // silent itself, an event every 84 cycles
    SetCyclesCounter(85);
    ASSERT_EQ(EmulatePokeys(), kPlayerCallDue);
    if (audctl == 0x04) {
      // Channel 2's event at cycle 0 came after channel 0's flip and forced it down again.
      EXPECT_EQ(ChannelState[0], 0);
      EXPECT_EQ(WaveTo[0], 0);
      EXPECT_EQ(WaveFrom[0], 0);
    } else {
      EXPECT_EQ(ChannelState[0], 1) << "AUDCTL " << int(audctl);
      EXPECT_EQ(WaveTo[0], 0x3C000000);
    }
  }
}

TEST_F(PokeyTest, JoinedLowChannelRestartsAtEveryHighChannelEvent) {
  Init(1, 576);
  SetAUDCTL(0, 0x10);
  SoundFC(0, 2, 0xA0);  // low: period 256 * 28, restarted from 28 * 3
  SoundFC(1, 0, 0xA0);  // high: 28 * (2 + 0 + 1) = 84
  ASSERT_EQ(FreqCounterChannelAdd[1], 84);
  SetCyclesCounter(85);
  ASSERT_EQ(EmulatePokeys(), kPlayerCallDue);
  // Cycle 0: low fires (reload 7168), high fires and restarts low at 84. Cycle 84: low fires
  // first (reload 7168), then high restarts it at 84 again.
  EXPECT_EQ(FreqCounterChannel[0], 84 - 1);
  EXPECT_EQ(FreqCounterChannel[1], 84 - 1);
}

}  // namespace
