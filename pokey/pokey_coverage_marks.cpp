/*
 * Holds the storage behind the coverage marks: the counters that KELMAR_MARK raises with relaxed
 * atomic adds, and the table of names for reporting them.
 */
#include "pokey_coverage_marks.h"

// Static storage, so counting starts from zero; the header includes <atomic> only under
// KELMAR_COVERAGE_MARKS, which this definition therefore needs.
std::atomic<uint64_t> CoverageMarkCounts[kCoverageMarks];

// A const array is local to its file by default; the header's extern declaration makes it visible
// to others.
const char* const kCoverageMarkNames[kCoverageMarks] = {
    "DetachedChosen",
    "DetachedTooManyFrames",
    "DetachedEndAtTimer",
    "DetachedEndAtFullBuffer",
    "DetachedTone",
    "DetachedToneAlways",
    "DetachedFlip",
    "DetachedRestart",
    "DetachedReset",
    "DetachedRestartOvertaken",
    "SettledClosedForm",
    "SettledLocals",
    "SettledByMixerCall",
    "StereoFourFrames",
    "Lane",
    "LaneFullBuffer",
    "SoloLane",
    "SoloLaneUntilOthers",
    "SoloLaneUntilTimer",
    "SoloLaneFullBuffer",
    "SleeperSleeps",
    "SleeperWakes",
    "SleeperWakesLate",
    "IdleFlipsCounted",
    "IdleCaughtUp",
    "RestartOfZero",
    "Sse41Call",
    "Sse2Call",
};
