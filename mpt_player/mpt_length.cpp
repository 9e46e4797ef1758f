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
  uint8_t tempo_counter;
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

// Returns false where the song ends.
bool WalkRowStep(Walk& walk) {
  // A song without end marker repeats itself once the position wraps round: its length is the
  // time of one pass through all 256 positions.
  if (walk.wrapped || MPTEndMarkerChannel(walk.position) >= 0) return false;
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
  walk.tempo_counter = MPTTempo;
  return true;
}

}  // namespace

void mpt_EvaluateSongForInformation() {
  Walk walk{};
  int32_t total_ms = 0;
  for (;;) {
    if (walk.tempo_counter == 0 && !WalkRowStep(walk)) break;
    --walk.tempo_counter;
    total_ms += kFrameMs;
  }
  MPTSongLengthInMs = total_ms;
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
