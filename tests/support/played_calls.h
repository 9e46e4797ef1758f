// Player calls as the white-box tests of both players record them, to compare a bounded play,
// its end and its seeks call by call.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "audio_format.h"
#include "pokey.h"

// One player call: its result and the registers it leaves, as a register trace line.
struct PlayedCall {
  int result;
  std::string registers;
  bool operator==(const PlayedCall&) const = default;
};

inline void PrintTo(const PlayedCall& call, std::ostream* out) {
  *out << call.result << ": " << call.registers;
}

// count calls of player_call from where the song stands, each with the line that registers
// reads after it; after_call, where given, checks the player's state after call k.
inline std::vector<PlayedCall> RecordCalls(int count, int (*player_call)(),
                                           std::string (*registers)(),
                                           const std::function<void(int k)>& after_call = {}) {
  std::vector<PlayedCall> calls;
  for (int k = 0; k < count; ++k) {
    const int result = player_call();
    calls.push_back({result, registers()});
    if (after_call) after_call(k);
  }
  return calls;
}

// The sample frames that the render loop gives for a song with calls player calls left to play
// at calls_per_second, at most max_frames: one frame every machine clock / sample rate cycles
// from cycle 0 up to the cycle of the call that finds the end, rounded either way by one at most.
inline int64_t RenderedFrames(int64_t calls, int64_t calls_per_second, int64_t max_frames) {
  const int64_t end_cycle = calls * (kMachineCyclesPerSecond / calls_per_second);
  return std::min(max_frames, end_cycle * kSampleRate / kMachineCyclesPerSecond + 1);
}
