/*
 * Runs register streams through EmulatePokeys and a plain model side by side. Before each call the
 * model is taken from the current state and runs first, on copies of the buffers; return value,
 * draw count, state, samples and levels must then agree. The return value steers the stream:
 * either registers are written and a new timer set, or the buffer is rewound.
 */
#include "model_cases.h"

#include <gtest/gtest.h>

#include <vector>

#include "pokey_fast_paths.h"
#include "pokey_model.h"
#include "register_stream.h"
#include "scripted_rand.h"

std::string ModelCaseName(const ModelCase& param) {
  return std::to_string(param.rate) + "Hz_" + std::to_string(param.chips) + "chips_mode" +
         std::to_string(param.mode) + "_" + std::to_string(param.frames) + "frames" +
         (param.resting ? "_resting" : "") + (param.any_order ? "_any_order" : "");
}

void RunModelCase(PokeyState& pokey, const ModelCase& param, uint32_t paths, bool channel_levels) {
  std::vector<int> draws(1 << 20);
  // The seed leaves out the frame count, so cases differing only in that share one random
  // sequence.
  Lcg lcg{param.rate * 31u + param.chips * 7u + param.mode};
  for (int& draw : draws) draw = static_cast<int>(lcg.Next(1u << 15));
  // Writes in any order reach what the render loop's order never does mostly soon after
  // InitPokey, while some restarts are still 0: many short streams.
  const int streams = param.any_order ? 40 : 1;
  const int calls = param.any_order ? 100 : 3000;
  SetFastPaths(pokey, paths);

  for (int stream = 0; stream < streams && !::testing::Test::HasFailure(); ++stream) {
    // InitPokey runs on an empty script, so the stream's draws start at index 0, in step with
    // model_draws.
    ScriptRand({});
    InitPokey(pokey, param.rate, param.chips);
    const size_t samples_per_frame = param.mode == kMixStereo ? 2 : 1;
    std::vector<int16_t> frames(param.frames * samples_per_frame);
    std::vector<int16_t> expected(frames.size());
    SetExternalBuffer(pokey, reinterpret_cast<uint8_t*>(frames.data()), param.frames, param.mode);
    // Levels that no frame writes stay at the marker, in both.
    constexpr uint32_t kUnwritten = 0xDEADBEEFu;
    // One chip with a two-chip mixer writes no levels: the model gets null and every marker must
    // survive.
    const bool levels_written = channel_levels && (param.chips > 1 || param.mode == kMixMono);
    std::vector<uint32_t> levels(size_t{param.frames} * 4u * param.chips, kUnwritten);
    std::vector<uint32_t> expected_levels(levels.size(), kUnwritten);
    SetChannelLevels(pokey, channel_levels ? levels.data() : nullptr);
    SetBufferCounter(pokey, 0);
    SetCyclesCounter(pokey, 0);
    if (!param.any_order) {
      for (uint8_t c = 0; c < pokey.NumberOfChannels; ++c) SoundFC(pokey, c, 100, 0);
    }
    ScriptRand(draws);
    int model_draws = 0;

    // A failure inside ExpectStateMatches does not leave this function, so the loop condition
    // tests for it.
    for (int call = 0; call < calls && !::testing::Test::HasFailure(); ++call) {
      Model model = ModelOf(pokey);
      // Starting from the old contents also catches writes to samples the call should not touch.
      expected = frames;
      expected_levels = levels;
      const uint8_t want = ModelEmulate(pokey, model, param.mode, expected, model_draws, draws,
                                        levels_written ? expected_levels.data() : nullptr);
      const uint8_t got = EmulatePokeys(pokey);
      const std::string where =
          "stream " + std::to_string(stream) + " call " + std::to_string(call);
      ASSERT_EQ(got, want) << where;
      ASSERT_EQ(RandDraws(), model_draws) << where;
      ExpectStateMatches(pokey, model, where);
      ASSERT_EQ(frames, expected) << where;
      ASSERT_EQ(levels, expected_levels) << where;
      // The buffer counter stays as it is here, so the next call continues the partly filled
      // buffer.
      if (got == kPlayerCallDue) {
        if (param.any_order) {
          WriteRegistersInAnyOrder(pokey, lcg);
        } else {
          WriteRandomRegisters(pokey, lcg, param.resting);
        }
        SetCyclesCounter(pokey, RandomPlayerTimer(lcg));
      } else {
        SetBufferCounter(pokey, 0);
      }
    }
  }
}
