// Levels, ramps, the conversion to 16-bit samples and the three mixers.
#include "pokey_fixture.h"

namespace {

// AUDC 0 on all eight channels leaves both chip sums at 0, and the conversion maps a sum of 0 to
// kSilence, so silence is a steady level rather than the value zero.
TEST_F(PokeyTest, SilentChipsGiveTheLowestSampleNotZero) {
  Init(2, 64);
  for (int c = 0; c < 8; ++c) SoundFC(pokey_, static_cast<uint8_t>(c), 100, 0);
  EXPECT_EQ(RunBlock(), kBufferFull);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(Sample(i, 0), kSilence);
    EXPECT_EQ(Sample(i, 1), kSilence);
  }
}

struct MixCase {
  const char* name;
  int mode;
  uint8_t chip0_volumes[4];  // volume-only levels of chip 0's channels
  uint8_t chip1_volumes[4];
  int16_t left;
  int16_t right;  // only for stereo
};

// A level is the volume << 26: one channel at 15 gives 0x3C000000, and four give 60 << 26 =
// 0xF0000000, which still fits 32 unsigned bits. The mixed mode halves each chip's sum before
// adding, since two full chips would otherwise need 0x1E0000000.
const MixCase kMixCases[] = {
    {"stereo_one_channel",
     kMixStereo,
     {15, 0, 0, 0},
     {0, 0, 0, 0},
     Converted(0x3C000000),
     kSilence},
    {"stereo_full_right",
     kMixStereo,
     {0, 0, 0, 0},
     {15, 15, 15, 15},
     kSilence,
     Converted(0xF0000000)},
    {"stereo_sum",
     kMixStereo,
     {1, 2, 3, 4},
     {5, 0, 0, 0},
     Converted(10u << 26),
     Converted(5u << 26)},
    {"mono_ignores_chip1", kMixMono, {15, 15, 15, 15}, {15, 15, 15, 15}, Converted(0xF0000000), 0},
    {"mixed_halves_each_chip",
     kMixMonoMixed,
     {15, 15, 15, 15},
     {0, 0, 0, 0},
     Converted(0xF0000000u >> 1),
     0},
    {"mixed_adds_both",
     kMixMonoMixed,
     {15, 15, 15, 15},
     {15, 15, 15, 15},
     Converted((0xF0000000u >> 1) * 2),
     0},
};

void PrintTo(const MixCase& mc, std::ostream* os) {
  *os << mc.name;
}

class MixTest : public PokeyTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(MixTest, MixerWritesTheConvertedChipSums) {
  const MixCase& mc = GetParam();
  Init(2, 64, mc.mode);
  // Bit 0x10 makes a channel volume-only, so its level holds still whatever its period. Channels 4
  // to 7 belong to chip 1.
  for (int p = 0; p < 4; ++p) {
    SoundFC(pokey_, static_cast<uint8_t>(p), 0, static_cast<uint8_t>(0x10 | mc.chip0_volumes[p]));
    SoundFC(pokey_, static_cast<uint8_t>(4 + p), 0,
            static_cast<uint8_t>(0x10 | mc.chip1_volumes[p]));
  }
  EXPECT_EQ(RunBlock(), kBufferFull);
  const int channels = mc.mode == kMixStereo ? 2 : 1;
  // Past the 40-cycle ramps every frame holds the final levels.
  for (int i = 2; i < 64; ++i) {
    // ASSERT ends the case at the first wrong frame, since a wrong level would otherwise be
    // reported for every later frame too.
    ASSERT_EQ(Sample(i, 0, channels), mc.left) << i;
    if (channels == 2) {
      ASSERT_EQ(Sample(i, 1, channels), mc.right) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mixers, MixTest, ::testing::ValuesIn(kMixCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PokeyTest, MixedModeLosesTheLowestBitOfEachSumFirst) {
  Init(2, 1, kMixMonoMixed);
  pokey_.PokeySample[0] = 0x00030001;
  pokey_.PokeySample[1] = 0x00010001;
  // Calling the mixer directly bypasses the event loop, so it sees exactly the sums set above and
  // adds 0x00018000 and 0x00008000.
  pokey_.MixPokeys(pokey_);
  // (0x00030001 >> 1) + (0x00010001 >> 1) = 0x00020000, one step below half their total.
  EXPECT_EQ(Sample(0, 0, 1), Converted(0x00020000));
}

TEST_F(PokeyTest, UnknownMixerModeKeepsThePreviousMixerAndResetsTheCounter) {
  Init(1, 8);
  EXPECT_EQ(pokey_.MixPokeys, MixPokeys_S16_Mono);
  // A nonzero counter makes the reset visible even though mode 3 selects no mixer.
  SetBufferCounter(pokey_, 5);
  SetExternalBuffer(pokey_, buffer_.data(), 8, 3);
  EXPECT_EQ(pokey_.MixPokeys, MixPokeys_S16_Mono);
  EXPECT_EQ(GetBufferCounter(pokey_), 0);
  // InitPokey clears the mixer, so an unknown mode after it has no earlier one to keep and the
  // pointer stays null.
  InitPokey(pokey_, 44100, 1);
  SetExternalBuffer(pokey_, buffer_.data(), 8, 3);
  EXPECT_EQ(pokey_.MixPokeys, nullptr);
}

TEST_F(PokeyTest, VolumeOnlyWriteStartsARampOnlyWhenTheLevelChanges) {
  Init(1, 64);
  SoundFC(pokey_, 0, 0, 0x1F);
  EXPECT_EQ(pokey_.WaveTo[0], 0x3C000000);
  EXPECT_EQ(pokey_.FreqCounterChannelPast[0], 0);
  // Let 20 cycles pass with the player timer.
  SetCyclesCounter(pokey_, 20);
  pokey_.FreqCounterPlayer = 1000;
  ASSERT_EQ(EmulatePokeys(pokey_), kPlayerCallDue);
  SoundFC(pokey_, 0, 0, 0x1F);  // the same level again changes nothing
  EXPECT_EQ(pokey_.FreqCounterChannelPast[0], 20);
  SoundFC(pokey_, 0, 0, 0x10);  // halfway up, the new ramp starts from half the level
  EXPECT_EQ(pokey_.WaveFrom[0], 0x3C000000 / 2);
  EXPECT_EQ(pokey_.WaveTo[0], 0);
  EXPECT_EQ(pokey_.FreqCounterChannelPast[0], 0);
}

TEST_F(PokeyTest, RampLevelUsesSinglePrecisionStepsAndTruncates) {
  Init(1, 64);
  pokey_.WaveFrom[0] = 7;
  pokey_.WaveTo[0] = 0x3C000000;
  for (int past = 0; past < 40; ++past) {
    pokey_.FreqCounterChannelPast[0] = past;
    // The step must be rounded to float before the double product. At age 1, 1.0f / 40.0f is
    // slightly above 0.025, which gives about 25165831.2, truncated to 25165831; a step in double
    // would give 25165830.8 and so 25165830.
    const double expected = 7.0 + double(0x3C000000 - 7) * double(float(past) / 40.0f);
    EXPECT_EQ(PresentLevel(pokey_, 0), static_cast<int32_t>(expected)) << past;
  }
  // At age 40 the ramp is over and the level is the target itself, with no table step involved.
  pokey_.FreqCounterChannelPast[0] = 40;
  EXPECT_EQ(PresentLevel(pokey_, 0), 0x3C000000);
}

TEST_F(PokeyTest, DistortionWriteOnASilentChannelWaitsForItsNextFlip) {
  Init(1, 64);
  // 0xAF asks for volume 15 without the volume-only bit 0x10, so the target stays 0 until an event
  // flips the channel's output. A write of 0x1F would set the target at once.
  SoundFC(pokey_, 0, 100, 0xAF);
  EXPECT_EQ(pokey_.WaveTo[0], 0);
  EXPECT_EQ(pokey_.FreqCounterChannelPast[0], 0);
}

TEST_F(PokeyTest, HeldLevelsNeverWrapTheRampAge) {
  Init(1, 576);
  SoundFC(pokey_, 0, 0, 0x1F);
  SoundFC(pokey_, 1, 255, 0x10);
  // Far more than 2^31 cycles pass in blocks; the held level stays exactly where it is.
  const int64_t blocks = (int64_t{1} << 31) / 23000 + 10;
  for (int64_t b = 0; b < blocks; ++b) {
    SetBufferCounter(pokey_, 0);
    SetCyclesCounter(pokey_, kFarAway);
    ASSERT_EQ(EmulatePokeys(pokey_), kBufferFull);
    if (b % 8192 == 0 || b == blocks - 1) {
      ASSERT_EQ(Sample(575), Converted(0x3C000000)) << "block " << b;
      // An age that kept growing in 32 signed bits would turn negative here and look like a ramp
      // that had not finished.
      ASSERT_GE(pokey_.FreqCounterChannelPast[0], 40);
    }
  }
}

}  // namespace
