// Song length, by a walk through the tracks and patterns with the player's row step but
// without instruments, and seeking, by silent play from the start.
#include "kelmar_assert.h"
#include "mpt_state.h"

namespace {

constexpr int32_t kFrameMs = 20;

// The four pattern numbers of a position without end marker, one byte each.
uint32_t PositionPatterns(const MptState& s, uint8_t position) {
  uint32_t patterns = 0;
  for (int c = 0; c < 4; ++c) patterns = patterns << 8 | ReadBounded(s.MPTTrack[c], 2u * position);
  return patterns;
}

// Every position starts with fresh walk state, so the rows it lasts depend on its four pattern
// numbers alone: each set of patterns is walked once, and a position that names a set met
// before (tracks often run through long stretches of equal entries) takes its count.
struct PositionRows {
  uint32_t patterns;
  int64_t rows;
};

}  // namespace

// Walks the song with its own state, reading rows only for their effect on the walk. A row
// lasts MPTTempo frames from its row step (a tempo of 0 counts down through all 256 values), so
// the walk counts whole rows at a time: the same count as one pass per frame.
void mpt_EvaluateSongForInformation(MptState& s) {
  const int64_t frames_per_row = s.MPTTempo == 0 ? 256 : s.MPTTempo;
  MPTSongWalk walk;
  PositionRows known[256];
  int known_count = 0;
  int64_t rows = 0;
  // A song without end marker repeats itself once the position wraps round: its length is the
  // time of one pass through all 256 positions.
  bool wrapped = false;
  while (!wrapped && MPTEndMarkerChannel(s, walk.TrackPos) < 0) {
    const uint8_t position = walk.TrackPos;
    const uint32_t patterns = PositionPatterns(s, position);
    int k = 0;
    while (k < known_count && known[k].patterns != patterns) ++k;
    if (k == known_count) {
      int64_t position_rows = 0;
      do {
        MPTStepRow(s, walk, false);
        ++position_rows;
      } while (walk.TrackPos == position);
      known[known_count++] = {patterns, position_rows};
    } else {
      walk.TrackPos = U8(position + 1);  // the rest of the walk state is fresh already
    }
    rows += known[k].rows;
    wrapped = walk.TrackPos < position;  // from 255 back to 0
  }
  // At most 256 positions of 255 rows of 256 frames: far below 2^31 ms.
  const int64_t length_ms = rows * frames_per_row * kFrameMs;
  KELMAR_ASSERT(length_ms <= INT32_MAX);
  s.MPTSongLengthInMs = static_cast<int32_t>(length_ms);
  s.MPTSongEnds = !wrapped;
}

int mpt_GetRealSongLengthInMs(const MptState& s) {
  return s.MPTSongLengthInMs;
}

bool mpt_SongEnds(const MptState& s) {
  return s.MPTSongEnds;
}

void mpt_MakeJumpToMs(MptState& s, int32_t ms) {
  mpt_Reset(s);
  // Once the song has ended every further call changes nothing, so the seek can stop there.
  for (int64_t t = kFrameMs; t < ms; t += kFrameMs) {
    if (mpt_PlayerCall(s) < 0) break;
  }
}
