// The event loop against the plain model of it (pokey_model.h): the model runs each call from
// a copy of the emulator's state; afterwards the two must agree on the result, the frames
// written and every counter. Random register sets cover noise at the shortest dividers, joined
// pairs, filters and volume-only writes, at sample rates whose intervals are longer and shorter
// than a level ramp.
#include <cstdint>
#include <string>
#include <vector>

#include "pokey_fixture.h"
#include "pokey_model.h"
#include "register_stream.h"

namespace {

struct ModelCase {
  uint32_t rate;
  uint8_t chips;
  uint8_t mode;
  uint16_t frames;
  bool resting = false;    // many channels at volume 0 (see WriteRandomRegisters)
  bool any_order = false;  // writes as any caller may make them (WriteRegistersInAnyOrder)
};

class ModelTest : public PokeyTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelTest, LoopMatchesThePlainModelCallForCall) {
  const ModelCase& param = GetParam();
  std::vector<int> draws(1 << 20);
  Lcg lcg{param.rate * 31u + param.chips * 7u + param.mode};
  for (int& draw : draws) draw = static_cast<int>(lcg.Next(1u << 15));
  // Writes in any order reach what the render loop's order never does mostly soon after
  // InitPokey, while some restarts are still 0: many short streams.
  const int streams = param.any_order ? 40 : 1;
  const int calls = param.any_order ? 100 : 3000;

  for (int stream = 0; stream < streams && !HasFailure(); ++stream) {
    ScriptRand({});
    InitPokey(pokey_, param.rate, param.chips);
    const size_t samples_per_frame = param.mode == kMixStereo ? 2 : 1;
    std::vector<int16_t> frames(param.frames * samples_per_frame);
    std::vector<int16_t> expected(frames.size());
    SetExternalBuffer(pokey_, reinterpret_cast<uint8_t*>(frames.data()), param.frames, param.mode);
    SetBufferCounter(pokey_, 0);
    SetCyclesCounter(pokey_, 0);
    if (!param.any_order) {
      for (uint8_t c = 0; c < pokey_.NumberOfChannels; ++c) SoundFC(pokey_, c, 100, 0);
    }
    ScriptRand(draws);
    int model_draws = 0;

    for (int call = 0; call < calls && !HasFailure(); ++call) {
      Model model = ModelOf(pokey_);
      expected = frames;
      const uint8_t want = ModelEmulate(pokey_, model, param.mode, expected, model_draws, draws);
      const uint8_t got = EmulatePokeys(pokey_);
      const std::string where =
          "stream " + std::to_string(stream) + " call " + std::to_string(call);
      ASSERT_EQ(got, want) << where;
      ASSERT_EQ(RandDraws(), model_draws) << where;
      ExpectStateMatches(pokey_, model, where);
      ASSERT_EQ(frames, expected) << where;
      if (got == kPlayerCallDue) {
        if (param.any_order) {
          WriteRegistersInAnyOrder(pokey_, lcg);
        } else {
          WriteRandomRegisters(pokey_, lcg, param.resting);
        }
        SetCyclesCounter(pokey_, RandomPlayerTimer(lcg));
      } else {
        SetBufferCounter(pokey_, 0);
      }
    }
  }
}

// 44100 Hz gives intervals of 40 and 41 cycles, one ramp or more; 48000 Hz and above give
// intervals shorter than a ramp, so a ramp is seen by several samples. At 44100 Hz the groups
// of channels that draw nothing run apart from the event loop for calls of up to 1024 frames:
// buffers of 1024 and 1025 frames take that limit and the one past it. Writes in any order
// leave joined pairs and filters with the periods and restarts of earlier AUDCTL values.
constexpr ModelCase kModelCases[] = {
    {44100, 2, kMixStereo, 1024},
    {44100, 1, kMixMono, 1025},
    {44100, 2, kMixStereo, 576},
    {44100, 1, kMixMono, 576},
    {44100, 2, kMixMonoMixed, 97},
    {48000, 2, kMixStereo, 576},
    {96000, 1, kMixMono, 300},
    {200000, 2, kMixStereo, 1000},
    {22050, 2, kMixStereo, 576},
    {8000, 1, kMixMono, 50},
    {44336, 2, kMixStereo, 576},
    {44337, 2, kMixStereo, 576},
    {1773446, 1, kMixMono, 4000},
    {44100, 2, kMixStereo, 576, true},
    {44100, 1, kMixMono, 576, true},
    {48000, 2, kMixMonoMixed, 97, true},
    {22050, 2, kMixStereo, 576, true},
    {96000, 1, kMixMono, 300, true},
    {44100, 1, kMixMono, 576, false, true},
    {44100, 2, kMixStereo, 576, false, true},
    {44100, 1, kMixMono, 1024, false, true},
    {48000, 2, kMixMonoMixed, 97, false, true},
    {22050, 1, kMixMono, 300, false, true},
};

INSTANTIATE_TEST_SUITE_P(Rates, ModelTest, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& test) {
                           return std::to_string(test.param.rate) + "Hz_" +
                                  std::to_string(test.param.chips) + "chips_mode" +
                                  std::to_string(test.param.mode) + "_" +
                                  std::to_string(test.param.frames) + "frames" +
                                  (test.param.resting ? "_resting" : "") +
                                  (test.param.any_order ? "_any_order" : "");
                         });

}  // namespace
