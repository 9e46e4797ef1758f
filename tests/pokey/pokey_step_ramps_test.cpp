// The table of ramps between whole volume steps against the ramp formula, entry by entry.
#include "pokey_step_ramps.h"
#include "pokey_fixture.h"

namespace {

class StepRamps : public PokeyTest {};

TEST_F(StepRamps, EveryRampBetweenVolumesMatchesTheFormula) {
  InitPokey(pokey_, 44100, 1);
  BuildStepRamps(pokey_);
  for (int from = 0; from <= 15; ++from) {
    for (int to = 0; to <= 15; ++to) {
      // Rows are looked up by the two levels, not by volume numbers, so both are scaled by
      // kVolumeStep.
      const int32_t* row = StepRampRow(pokey_.StepRamps, from * kVolumeStep, to * kVolumeStep);
      ASSERT_NE(row, nullptr);
      for (int age = 0; age < kSmoothSteps; ++age) {
        // A row holds offsets from the starting level, negative when the ramp falls, so the start
        // is added back before comparing.
        EXPECT_EQ(from * kVolumeStep + row[age],
                  RampLevel(from * kVolumeStep, to * kVolumeStep,
                            static_cast<double>(pokey_.SmoothTable[age])))
            << "from " << from << " to " << to << " age " << age;
      }
    }
  }
}

// A null row tells the caller to compute the ramp itself. The cases cover a start and a target off
// the grid, a negative level, and 16 steps, one above the highest volume.
TEST_F(StepRamps, LevelsBetweenStepsAndOutsideTheVolumesTakeTheFormula) {
  const int32_t cases[][2] = {{kVolumeStep + 1, 0},
                              {0, 3 * kVolumeStep - 7},
                              {-kVolumeStep, 0},
                              {0, 16 * kVolumeStep},
                              {16 * kVolumeStep, 0}};
  for (const auto& levels : cases) {
    EXPECT_EQ(StepRampRow(pokey_.StepRamps, levels[0], levels[1]), nullptr)
        << levels[0] << " " << levels[1];
  }
}

TEST_F(StepRamps, ATableChangeRebuildsTheRows) {
  InitPokey(pokey_, 44100, 1);
  BuildStepRamps(pokey_);
  pokey_.SmoothTable[20] = 0.75f;  // as a white-box test may set it
  // The second build must notice the changed entry: at age 20 the ramp to 8 steps moves from 4
  // steps to 6.
  BuildStepRamps(pokey_);
  EXPECT_EQ(StepRampRow(pokey_.StepRamps, 0, 8 * kVolumeStep)[20],
            RampLevel(0, 8 * kVolumeStep, 0.75));
}

}  // namespace
