// Dividers: how AUDCTL and AUDF give each channel's period.
#include "pokey_fixture.h"

namespace {

struct PeriodCase {
  const char* name;
  uint8_t audctl;
  uint8_t audf[4];   // written to positions 0 to 3 in ascending order
  // Without a join, a period is 28 * (AUDF + 1) cycles, or 112 * (AUDF + 1) with AUDCTL bit 0x01.
  int32_t add[4];    // FreqCounterChannelAdd expected per position
  // Cycles until the low channel of a joined pair runs again after an event of the high one; its
  // own period is then that of a full low byte, 256 base steps.
  int32_t join_lo0;  // FreqCounterChannelAddJoin of position 0 (-1: not checked)
  int32_t join_lo2;  // FreqCounterChannelAddJoin of position 2 (-1: not checked)
};

// On the machine clock (bit 0x40 for position 0, 0x20 for position 2) a single channel takes AUDF
// + 4 cycles, so 255 gives 259. Joined pairs (0x10 and 0x08) read the high position's AUDF as the
// upper byte: 0x12 and 0x34 give 0x1234 + 7 = 4667 cycles on the machine clock, or 28 * 0x1235 on
// the 64k base.
const PeriodCase kPeriodCases[] = {
    {"base64k", 0x00, {100, 100, 100, 100}, {28 * 101, 28 * 101, 28 * 101, 28 * 101}, -1, -1},
    {"base15k", 0x01, {100, 100, 100, 100}, {112 * 101, 112 * 101, 112 * 101, 112 * 101}, -1, -1},
    {"bit7_is_ignored", 0x80, {100, 0, 255, 7}, {28 * 101, 28 * 1, 28 * 256, 28 * 8}, -1, -1},
    {"ch0_machine_clock_f0", 0x40, {0, 9, 0, 0}, {4, 28 * 10, 28, 28}, -1, -1},
    {"ch0_machine_clock_f255", 0x40, {255, 9, 0, 0}, {259, 28 * 10, 28, 28}, -1, -1},
    {"ch2_machine_clock", 0x20, {5, 5, 5, 5}, {28 * 6, 28 * 6, 9, 28 * 6}, -1, -1},
    {"join01_machine_clock", 0x50, {0x34, 0x12, 0, 0}, {256, 0x1234 + 7, 28, 28}, 0x34 + 7, -1},
    {"join01_base64k",
     0x10,
     {0x34, 0x12, 0, 0},
     {256 * 28, 28 * (0x1234 + 1), 28, 28},
     28 * 0x35,
     -1},
    {"join23_base15k", 0x09, {0, 0, 0x01, 0x02}, {112, 112, 256 * 112, 112 * 0x0202}, -1, 112 * 2},
    {"join23_machine_clock", 0x28, {0, 0, 0xff, 0xff}, {28, 28, 256, 0xffff + 7}, -1, 0xff + 7},
    {"both_joins_64k", 0x18, {1, 2, 3, 4}, {256 * 28, 28 * 0x0202, 256 * 28, 28 * 0x0404}, 56, 112},
};

void PrintTo(const PeriodCase& pc, std::ostream* os) {
  *os << pc.name;
}

class PeriodTest : public PokeyTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodTest, DividersFollowAudctl) {
  const PeriodCase& pc = GetParam();
  for (uint8_t chip = 0; chip < 2; ++chip) {
    Init(2);
    // AUDCTL goes first because SoundFC computes the periods from the value in force at the time
    // of the write.
    SetAUDCTL(pokey_, chip, pc.audctl);
    const int first = chip * 4;
    for (int p = 0; p < 4; ++p) SoundFC(pokey_, static_cast<uint8_t>(first + p), pc.audf[p], 0xA8);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(pokey_.FreqCounterChannelAdd[first + p], pc.add[p])
          << "chip " << int(chip) << " position " << p;
    }
    if (pc.join_lo0 >= 0) {
      EXPECT_EQ(pokey_.FreqCounterChannelAddJoin[first], pc.join_lo0);
    }
    if (pc.join_lo2 >= 0) {
      EXPECT_EQ(pokey_.FreqCounterChannelAddJoin[first + 2], pc.join_lo2);
    }
    // The other chip reads its own AUDCTL, still 0.
    const int other = (1 - chip) * 4;
    // AUDF 0 on the 64k base gives 28 * (0 + 1).
    EXPECT_EQ(pokey_.FreqCounterChannelAdd[other], 28);
  }
}

INSTANTIATE_TEST_SUITE_P(Audctl, PeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PokeyTest, InitLeavesEveryChannelDueAtOnceWithTheShortestBasePeriod) {
  Init(2);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(pokey_.FreqCounterChannel[c], 0);
    EXPECT_EQ(pokey_.FreqCounterChannelAdd[c], 28);
  }
  EXPECT_EQ(pokey_.SmoothTable[20], 0.5f);
  EXPECT_EQ(pokey_.SmoothTable[39], 39.0f / 40.0f);
}

TEST_F(PokeyTest, InitDrawsTwoPhasesPerChipInOrder) {
  // Each draw is reduced modulo 15 for the 4-bit phase, then modulo 31 for the 5-bit one: 22 gives
  // 7, 61 gives 30, 3 stays 3 and 62 wraps to 0.
  ScriptRand({15 + 7, 31 + 30, 3, 62});
  InitPokey(pokey_, 44100, 2);
  EXPECT_EQ(RandDraws(), 4);
  EXPECT_EQ(pokey_.Poly4Counter[0], 7u);
  EXPECT_EQ(pokey_.Poly5Counter[0], 30u);
  EXPECT_EQ(pokey_.Poly4Counter[1], 3u);
  EXPECT_EQ(pokey_.Poly5Counter[1], 0u);
}

TEST_F(PokeyTest, SetAudctlAloneDoesNotRecomputePeriods) {
  Init(1);
  SoundFC(pokey_, 0, 9, 0xA8);
  SetAUDCTL(pokey_, 0, 0x01);
  EXPECT_EQ(pokey_.FreqCounterChannelAdd[0], 28 * 10);
  // Writing the same values again is enough to move the period from 280 to 1120 cycles, so a
  // caller that changes AUDCTL must rewrite the channels for it to take effect.
  SoundFC(pokey_, 0, 9, 0xA8);
  EXPECT_EQ(pokey_.FreqCounterChannelAdd[0], 112 * 10);
}

}  // namespace
