// Counters at the boundaries of the event loop's fast paths: where each is taken, and each way
// it ends. Compiled in only for the test build of the emulator (KELMAR_COVERAGE_MARKS, the
// pokey_marked library), whose test fails when the model test's cases no longer pass one of
// them; in every other build a mark is nothing.
#pragma once
#include <cstdint>

enum CoverageMark : uint8_t {
  kMarkDetachedChosen,            // groups of channels run apart from the loop
  kMarkDetachedTooManyFrames,     // not, since the call may write more frames than fit
  kMarkDetachedEndAtTimer,        // they run up to the player timer
  kMarkDetachedEndAtFullBuffer,   // they run up to the frame that finds the buffer full
  kMarkDetachedTone,              // a detached channel's tight loop
  kMarkDetachedToneAlways,        // the same for a distortion that flips at every event
  kMarkDetachedFlip,              // a detached channel's event on its own
  kMarkDetachedRestart,           // a restart by the high channel of its pair
  kMarkDetachedReset,             // a reset by the channel that filters it
  kMarkDetachedRestartOvertaken,  // a restart longer than the high channel's period
  kMarkSettledClosedForm,         // settled frames counted from the detached frame times
  kMarkSettledLocals,             // settled frames of a known mixer, on locals
  kMarkSettledByMixerCall,        // settled frames through the mixer call
  kMarkStereoFourFrames,          // settled stereo frames written four at a time
  kMarkVoiceFourFrames,           // settled frames with the levels written four at a time
  kMarkLane,                      // the fast lane
  kMarkLaneFullBuffer,            // the fast lane ends at a full buffer
  kMarkSoloLane,                  // the lane of one noisy channel
  kMarkSoloLaneUntilOthers,       // it ends where another channel is due
  kMarkSoloLaneUntilTimer,        // it ends at the player timer
  kMarkSoloLaneFullBuffer,        // it ends at a full buffer
  kMarkSleeperSleeps,             // a filter leaves the search
  kMarkSleeperWakes,              // and comes back at its next event
  kMarkSleeperWakesLate,          // whose time had passed when the filtered channel flipped
  kMarkIdleFlipsCounted,          // a channel at rest had its flips counted at the call's end
  kMarkIdleCaughtUp,              // an idle channel's next event found at the call's end
  kMarkRestartOfZero,             // a low channel restarted at the instant of the restart
  kMarkSse41Call,                 // a call with SSE4.1's search
  kMarkSse2Call,                  // a call with the SSE2 search
  kCoverageMarks
};

// Their names, as the test reports them.
extern const char* const kCoverageMarkNames[kCoverageMarks];

#if defined(KELMAR_COVERAGE_MARKS)
#include <atomic>
// How often each mark was passed since the process began.
extern std::atomic<uint64_t> CoverageMarkCounts[kCoverageMarks];
#define KELMAR_MARK(mark) CoverageMarkCounts[mark].fetch_add(1, std::memory_order_relaxed)
#else
#define KELMAR_MARK(mark) static_cast<void>(0)
#endif
