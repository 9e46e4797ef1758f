// The table of ramps between whole volume steps against the ramp formula, entry by entry.
#include <gtest/gtest.h>

#include "pokey.h"
#include "pokey_step_ramps.h"

namespace {

// A row holds offsets from the starting level, not levels, so from * kVolumeStep is added back
// before comparing. InitPokey must run first, since it fills the SmoothTable that the rows are
// built from.
TEST(StepRamps, EveryRampBetweenVolumesMatchesTheFormula) {
  InitPokey(44100, 1);
  BuildStepRamps();
  for (int from = 0; from <= 15; ++from) {
    for (int to = 0; to <= 15; ++to) {
      const int32_t* row = StepRampRow(from * kVolumeStep, to * kVolumeStep);
      ASSERT_NE(row, nullptr);
      for (int age = 0; age < kSmoothSteps; ++age) {
        EXPECT_EQ(from * kVolumeStep + row[age], RampLevel(from * kVolumeStep, to * kVolumeStep,
                                                           static_cast<double>(SmoothTable[age])))
            << "from " << from << " to " << to << " age " << age;
      }
    }
  }
}

TEST(StepRamps, LevelsBetweenStepsAndOutsideTheVolumesTakeTheFormula) {
  // The first two pairs have one level off a whole step; the others are whole steps but lie below
  // volume 0 or above volume 15.
  const int32_t cases[][2] = {{kVolumeStep + 1, 0},
                              {0, 3 * kVolumeStep - 7},
                              {-kVolumeStep, 0},
                              {0, 16 * kVolumeStep},
                              {16 * kVolumeStep, 0}};
  for (const auto& levels : cases) {
    EXPECT_EQ(StepRampRow(levels[0], levels[1]), nullptr) << levels[0] << " " << levels[1];
  }
}

TEST(StepRamps, ATableChangeRebuildsTheRows) {
  InitPokey(44100, 1);
  BuildStepRamps();
  SmoothTable[20] = 0.75f;  // as a white-box test may set it
  BuildStepRamps();
  // Three quarters of the way to volume 8 is 6 steps; a stale row would still give 4.
  EXPECT_EQ(StepRampRow(0, 8 * kVolumeStep)[20], RampLevel(0, 8 * kVolumeStep, 0.75));
  // SmoothTable is global, so the changed entry is restored for later tests.
  InitPokey(44100, 1);
}

}  // namespace
