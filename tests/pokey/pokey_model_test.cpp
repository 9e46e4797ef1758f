// The event loop against the plain model of it (pokey_model.h): the model runs each call from
// a copy of the emulator's state; afterwards the two must agree on the result, the frames
// written and every counter. Random register sets cover noise at the shortest dividers, joined
// pairs, filters and volume-only writes, at sample rates whose intervals are longer and shorter
// than a level ramp (model_cases.h); each with every fast path, with each one off, and with
// all off, which is the plain event loop.
#include <string>
#include <tuple>

#include "model_cases.h"
#include "pokey_fast_paths.h"
#include "pokey_fixture.h"

namespace {

struct PathsCase {
  const char* name;
  uint32_t paths;
};

constexpr PathsCase kPathsCases[] = {
    {"AllPaths", kAllFastPaths},
    {"NoPaths", kNoFastPaths},
    {"NoDetachedChannels", kAllFastPaths & ~kDetachedChannels},
    {"NoSettledFrames", kAllFastPaths & ~kSettledFrames},
    {"NoStereoFourFrames", kAllFastPaths & ~kStereoFourFrames},
    {"NoVoiceFourFrames", kAllFastPaths & ~kVoiceFourFrames},
    {"NoFastLane", kAllFastPaths & ~kFastLane},
    {"NoSoloLane", kAllFastPaths & ~kSoloLane},
    {"NoSleepingFilters", kAllFastPaths & ~kSleepingFilters},
    {"NoIdleChannels", kAllFastPaths & ~kIdleChannels},
    {"NoIdleFlips", kAllFastPaths & ~kIdleFlips},
    {"NoSse41Search", kAllFastPaths & ~kSse41Search},
};

// Every path has a case with it off alone.
constexpr bool EachPathOffAlone() {
  uint32_t off = 0;
  for (const PathsCase& c : kPathsCases) {
    const uint32_t missing = kAllFastPaths & ~c.paths;
    if ((missing & (missing - 1)) == 0) off |= missing;
  }
  return off == kAllFastPaths;
}
static_assert(EachPathOffAlone(), "a case for each fast path off");

// The mix alone, or the mix with each channel's level beside it (SetChannelLevels), which runs
// the loop with a sum per channel instead of per chip.
struct OutputCase {
  const char* name;
  bool channel_levels;
};

constexpr OutputCase kOutputCases[] = {{"Mix", false}, {"ChannelLevels", true}};

class ModelTest
    : public PokeyTest,
      public ::testing::WithParamInterface<std::tuple<ModelCase, PathsCase, OutputCase>> {};

TEST_P(ModelTest, LoopMatchesThePlainModelCallForCall) {
  RunModelCase(pokey_, std::get<0>(GetParam()), std::get<1>(GetParam()).paths,
               std::get<2>(GetParam()).channel_levels);
}

INSTANTIATE_TEST_SUITE_P(Rates, ModelTest,
                         ::testing::Combine(::testing::ValuesIn(kModelCases),
                                            ::testing::ValuesIn(kPathsCases),
                                            ::testing::ValuesIn(kOutputCases)),
                         [](const ::testing::TestParamInfo<ModelTest::ParamType>& test) {
                           return ModelCaseName(std::get<0>(test.param)) + "_" +
                                  std::get<1>(test.param).name + "_" + std::get<2>(test.param).name;
                         });

}  // namespace
