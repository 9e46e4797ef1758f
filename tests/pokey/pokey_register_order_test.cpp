// Register writes in orders that the render loop never makes (it writes every channel after
// AUDCTL), but any caller of the register calls may: a pair joined or filtered by an AUDCTL
// written after its channels keeps the periods and restarts that the channels were written
// with. Each stream here once went wrong; the plain model of the loop (pokey_model.h) says
// what it must do.
#include <vector>

#include "generator_steps.h"
#include "pokey_fixture.h"
#include "pokey_model.h"

namespace {

constexpr int kMostDraws = 1 << 16;

// A state of its own on a fresh generator, whose draws are those of srand(1).
class RegisterOrderTest : public ::testing::Test {
 protected:
  void Init(uint8_t chips, uint16_t frames, uint8_t mode) {
    InitPokey(pokey_, 44100, chips);
    frames_.assign(2u * frames, 0);
    SetExternalBuffer(pokey_, reinterpret_cast<uint8_t*>(frames_.data()), frames, mode);
  }

  // One call of the emulator, checked against the model's call from the same state: result,
  // frames, counters and the number of draws. Returns the emulator's result.
  uint8_t CallAgainstModel() {
    Model model = ModelOf(pokey_);
    std::vector<int16_t> expected = frames_;
    SongRandom ahead = random_;
    std::vector<int> draws(kMostDraws);
    for (int& draw : draws) draw = static_cast<int>(DrawSongRandom(ahead));
    int model_draws = 0;
    const uint8_t want = ModelEmulate(pokey_, model, pokey_.MixMode, expected, model_draws, draws);
    const SongRandom before = random_;
    const uint8_t got = EmulatePokeys(pokey_);
    EXPECT_EQ(got, want);
    EXPECT_EQ(frames_, expected);
    ExpectStateMatches(pokey_, model, "after the call");
    EXPECT_EQ(StepsBetween(before, random_, kMostDraws), model_draws);
    return got;
  }

  SongRandom random_ = MakeSongRandom(RandomKind::kFresh);
  OwnedPokey owned_{NewPokeyState(&random_)};
  PokeyState& pokey_ = *owned_;
  std::vector<int16_t> frames_;
};

// Channel 2, joined to 3 and written so, keeps its restart of 201 * 28 cycles when the join is
// taken away and channel 3 gets a period of 28; joined again, the restart is longer than the
// high channel's period, so that channel 2 never reaches an event of its own. Channel 2
// filters channel 0, and no channel draws: the groups that run apart from the event loop.
TEST_F(RegisterOrderTest, RestartLongerThanTheHighPeriodNeverLetsTheLowChannelRun) {
  Init(1, 576, kMixMono);
  SetAUDCTL(pokey_, 0, 0x08);
  SoundFC(pokey_, 2, 200, 0xA8);
  SoundFC(pokey_, 3, 0, 0xA8);
  SetAUDCTL(pokey_, 0, 0);
  SoundFC(pokey_, 3, 0, 0xA8);
  SetAUDCTL(pokey_, 0, 0x0C);
  SoundFC(pokey_, 0, 50, 0xA8);
  SoundFC(pokey_, 1, 50, 0xA8);
  SetCyclesCounter(pokey_, 35468);
  EXPECT_EQ(CallAgainstModel(), kBufferFull);
  EXPECT_EQ(GetBufferCounter(pokey_), 576);
}

// Joined by AUDCTL alone after InitPokey, channel 0 restarts from 0 cycles at each event of
// channel 1: at cycle 0 it is due again at once, and its second event comes right after
// channel 1's, before channels 2 and 3 (0, 1, 0, 2, 3), so the draws of srand(1) fall on the
// channels in that order.
TEST_F(RegisterOrderTest, RestartOfZeroRunsTheLowChannelAgainBeforeTheHigherOnes) {
  Init(1, 576, kMixMono);
  SetAUDCTL(pokey_, 0, 0x10);
  EXPECT_EQ(CallAgainstModel(), kPlayerCallDue);
  EXPECT_EQ(pokey_.ChannelState[0], 0);
}

}  // namespace
