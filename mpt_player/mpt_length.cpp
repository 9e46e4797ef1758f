// Song length, by a walk through the tracks and patterns with the row logic of the player but
// without instruments, and seeking, by silent play from the start.
#include "mpt_state.h"

namespace {

constexpr int32_t kFrameMs = 20;

// The walk's own row state, fresh at its start and never shared with the player.
struct Walk {
  uint8_t empty_number[4];
  uint8_t rest[4];
  uint16_t read_pos[4];
  uint8_t position;
  uint8_t row;
  bool wrapped;  // the position went from 255 back to 0
};

void WalkChannelRow(Walk& walk, int c) {
  const uint8_t pattern_number = MPTReadByte(MPTTrack[c], 2u * walk.position);  // below 0x40
  const MPTStream& pattern = MPTPattern[pattern_number];
  for (;;) {
    uint8_t b = MPTNextPatternByte(pattern, walk.read_pos[c]);
    if (b < 0x40) b = 0xFE;  // a note ends the row as an empty step does
    if (b >= 0x80 && b < 0xC0) {
      walk.empty_number[c] = U8(b - 0x80);
    } else if (b >= 0xE0 && b < 0xF0) {
      walk.row = U8(MPTPatternLength - 1);
      return;
    } else if (b >= 0xF0) {
      walk.rest[c] = walk.empty_number[c];
      return;
    }
  }
}

// A song without end marker repeats itself once the position wraps round: its length is the
// time of one pass through all 256 positions.
bool WalkEnds(const Walk& walk) {
  return walk.wrapped || MPTEndMarkerChannel(walk.position) >= 0;
}

// One row step of the walk at a position without end marker.
void WalkRow(Walk& walk) {
  for (int c = 3; c >= 0; --c) {
    if (walk.rest[c] != 0) {
      --walk.rest[c];
      continue;
    }
    WalkChannelRow(walk, c);
  }
  ++walk.row;
  if (walk.row >= MPTPatternLength) {
    ++walk.position;
    walk.wrapped = walk.position == 0;
    walk.row = 0;
    for (int c = 0; c < 4; ++c) {
      walk.empty_number[c] = 0;
      walk.rest[c] = 0;
      walk.read_pos[c] = 0;
    }
  }
}

// The four pattern numbers of a position without end marker, one byte each.
uint32_t PositionPatterns(uint8_t position) {
  uint32_t patterns = 0;
  for (int c = 0; c < 4; ++c) {
    patterns = patterns << 8 | MPTReadByte(MPTTrack[c], 2u * position);
  }
  return patterns;
}

// Every position starts with fresh channel state, so the rows it lasts depend on its four
// pattern numbers alone: each set of patterns is walked once, and a position that names a set
// met before (tracks often run through long stretches of equal entries) takes its count.
struct PositionRows {
  uint32_t patterns;
  int32_t rows;
};

}  // namespace

void mpt_EvaluateSongForInformation() {
  Walk walk{};
  // A row lasts MPTTempo frames, 256 for tempo 0 (the 8-bit counter wraps first), so the walk
  // counts whole rows rather than frames: the same total at a small part of the cost.
  const int32_t row_ms = (MPTTempo == 0 ? 256 : MPTTempo) * kFrameMs;
  PositionRows known[256];
  int known_count = 0;
  int32_t rows = 0;
  while (!WalkEnds(walk)) {
    const uint32_t patterns = PositionPatterns(walk.position);
    int k = 0;
    while (k < known_count && known[k].patterns != patterns) ++k;
    if (k < known_count) {
      rows += known[k].rows;
      ++walk.position;
      walk.wrapped = walk.position == 0;
      continue;
    }
    const uint8_t position = walk.position;
    int32_t position_rows = 0;
    do {
      WalkRow(walk);
      ++position_rows;
    } while (walk.position == position);
    known[known_count++] = {patterns, position_rows};
    rows += position_rows;
  }
  // At most 256 positions of 256 rows of 256 frames: far below 2^31 ms.
  MPTSongLengthInMs = rows * row_ms;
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
