// The event loop's fast paths, each of which a test or a benchmark may switch off: with all of
// them off a state runs the plain event loop, every channel in the deadline search and every
// sample its own event, which the model test (tests/pokey/pokey_model.h) holds them all to.
// For tests and benchmarks only; players and front-ends never include this header, and a
// state starts with every path on.
#pragma once
#include <cstdint>

struct PokeyState;

enum FastPath : uint32_t {
  // At 44100 Hz, groups of channels that draw nothing run apart from the loop, over the whole
  // call (pokey_detached.h).
  kDetachedChannels = 1u << 0,
  // A run of frames in which no level changes is written at once after the sample that starts
  // it: counted in closed form from the frame times with detached channels, from locals
  // otherwise.
  kSettledFrames = 1u << 1,
  // Such a run in stereo with detached channels is written four frames at a time.
  kStereoFourFrames = 1u << 2,
  // The channels of the shortest period, touching no other channel, merged with the samples
  // under one deadline instead of the search (RunLane).
  kFastLane = 1u << 3,
  // A lane of one noisy channel runs its events and frames on locals (RunSoloLane).
  kSoloLane = 1u << 4,
  // A volume-only channel that only filters leaves the search while the channel it filters
  // is at 0.
  kSleepingFilters = 1u << 5,
  // Volume-only channels that touch no other channel leave the search.
  kIdleChannels = 1u << 6,
  // Channels at rest that flip but touch nothing leave the search; their flips are counted
  // when the call ends.
  kIdleFlips = 1u << 7,
  // The deadline search with SSE4.1's four-lane minimum where the processor has it; off, the
  // SSE2 loop that the 32-bit plug-in is built with.
  kSse41Search = 1u << 8,
  // A run of settled frames with the channels' levels (SetChannelLevels) and detached channels
  // is written four frames at a time, levels and mix.
  kVoiceFourFrames = 1u << 9,
};

constexpr uint32_t kAllFastPaths = (1u << 10) - 1;
constexpr uint32_t kNoFastPaths = 0;

// The paths the state's calls of EmulatePokeys take from the next call on, one bit each.
void SetFastPaths(PokeyState& pokey, uint32_t paths);
