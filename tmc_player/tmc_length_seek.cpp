// The song's length, measured at load by a dry run of the sequencer, and seeking by replaying
// player calls from the start.
#include <cstdint>

#include "kelmar_assert.h"
#include "tmc_player.h"
#include "tmc_state.h"

namespace {

constexpr int64_t kMsPerFrame = 20;

}  // namespace

// Walks the song with its own state, reading rows only for their effect on the walk. A row
// lasts exactly the Tempo left by its row phase (ToTempo runs from 0 to Tempo - 1), so the walk
// counts whole rows at a time: the same count as one pass per player call, at a cost that
// stays small even for songs with thousands of slow lines.
void tmc_EvaluateSongForInformation(TmcState& s) {
  TMCSongWalk walk;
  TMCStartSongWalk(s, walk);
  int64_t calls = 0;
  while (TMCSongEndTest(s, walk) == 0) {
    for (int c = kTmcChannels - 1; c >= 0; --c) TMCReadChannelRow(s, walk, c, false);
    calls += walk.Tempo;
    TMCAdvanceSongWalk(walk);
    walk.ToTempo = 0;
  }
  // At most 4070 lines of 64 rows of 256 frames: far below 2^31 ms.
  const int64_t length_ms = calls * kMsPerFrame / s.TMCCallsPerFrame;
  KELMAR_ASSERT(length_ms <= INT32_MAX);
  s.TMCRealSongLengthInMs = static_cast<int>(length_ms);
}

int tmc_GetRealSongLengthInMs(const TmcState& s) {
  return s.TMCRealSongLengthInMs;
}

// Replays the calls that fall strictly before the target. Once the song has ended every
// further call returns the same negative result and changes nothing, so the replay stops there.
void tmc_MakeJumpToMs(TmcState& s, int32_t ms) {
  tmc_Reset(s);
  const int64_t limit = static_cast<int64_t>(ms) * s.TMCCallsPerFrame;
  for (int64_t t = kMsPerFrame; t < limit; t += kMsPerFrame) {
    if (tmc_PlayerCall(s) < 0) break;
  }
}

void tmc_MakeJump(TmcState& s) {
  TMCSongWalk& walk = s.TMCPlayWalk;
  if (TMCSongLineByte(s, walk.SongPos, 15) == 0xff) {
    walk.SongPos = TMCSongLineByte(s, walk.SongPos, 14);
  } else {
    walk.SongPos = 0;
  }
  walk.ToTempo = 0;
  walk.PatternPos = 0;
  for (int c = 0; c < kTmcChannels; ++c) {
    walk.PosInPattern[c] = 0;
    walk.EmptyPos[c] = 0;
  }
}
