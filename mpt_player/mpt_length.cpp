// Song length, by a walk through the tracks and patterns with the player's row step but
// without instruments, and seeking, by silent play from the start.
#include "kelmar_assert.h"
#include "mpt_state.h"

namespace {

constexpr int32_t kFrameMs = 20;

}  // namespace

// Walks the song with its own state, reading rows only for their effect on the walk. A row
// lasts MPTTempo frames from its row step (a tempo of 0 counts down through all 256 values), so
// the walk counts whole rows at a time: the same count as one pass per frame.
void mpt_EvaluateSongForInformation() {
  const int64_t frames_per_row = MPTTempo == 0 ? 256 : MPTTempo;
  MPTSongWalk walk;
  int64_t rows = 0;
  // A song without end marker repeats itself once the position wraps round: its length is the
  // time of one pass through all 256 positions.
  bool wrapped = false;
  while (!wrapped && MPTEndMarkerChannel(walk.TrackPos) < 0) {
    const uint8_t position = walk.TrackPos;
    MPTStepRow(walk, false);
    ++rows;
    wrapped = walk.TrackPos < position;  // from 255 back to 0
  }
  // At most 256 positions of 255 rows of 256 frames: far below 2^31 ms.
  const int64_t length_ms = rows * frames_per_row * kFrameMs;
  KELMAR_ASSERT(length_ms <= INT32_MAX);
  MPTSongLengthInMs = static_cast<int32_t>(length_ms);
}

int mpt_GetRealSongLengthInMs() {
  return MPTSongLengthInMs;
}

void mpt_MakeJumpToMs(int32_t ms) {
  mpt_Reset();
  // Once the song has ended every further call changes nothing, so the seek can stop there.
  for (int64_t t = kFrameMs; t < ms; t += kFrameMs) {
    if (mpt_PlayerCall() < 0) break;
  }
}
