// Walking the tracks and patterns, for playback, the length walk and the seek alike.
#include "kelmar_assert.h"
#include "mpt_state.h"

namespace {

constexpr uint8_t kFullVolume = 15;
// Stands in for a note's byte once the note is handled; at 0xF0 or above, it takes the row-ending
// branch.
constexpr uint8_t kEmptyStep = 0xFE;

}  // namespace

int MPTEndMarkerChannel(const MptState& s, uint8_t position) {
  for (int c = 0; c < 4; ++c) {
    // Each position takes two track bytes, pattern number then transpose, so position 5 reads byte
    // 10. Numbers from 0x40 up have no slot among the 64 patterns.
    if (ReadBounded(s.MPTTrack[c], 2u * position) >= 0x40) return c;
  }
  return -1;
}

void MPTForgetNoteChoices(MptState& s) {
  for (int c = 0; c < 4; ++c) {
    s.MPTChannelNextVolume[c] = kFullVolume;
    s.MPTChannelMainInstr[c] = kMPTNoInstrument;
  }
}

void MPTReadChannelRow(MptState& s, MPTSongWalk& walk, int c, bool sounding) {
  if (walk.EmptyPosCounter[c] != 0) {
    --walk.EmptyPosCounter[c];
    return;
  }
  const uint32_t entry = 2u * walk.TrackPos;
  const uint8_t pattern_number = ReadBounded(s.MPTTrack[c], entry);
  KELMAR_ASSERT(pattern_number < 0x40);  // the end test has passed at this position
  const BoundedBytes& pattern = s.MPTPattern[pattern_number];
  const uint8_t transpose = ReadBounded(s.MPTTrack[c], entry + 1);
  for (;;) {
    uint8_t b = MPTNextPatternByte(pattern, walk.PatternProcPos[c]);
    if (b < 0x40) {
      if (sounding) {
        // The sum is cut to eight bits, so a transpose byte of 0xFE lowers the note by two: 0x10
        // becomes 0x0E.
        mpt_SetInstr(s, U8(c), s.MPTChannelMainInstr[c], U8(b + transpose),
                     s.MPTChannelNextVolume[c]);
        // A volume command serves one note, whereas the chosen instrument stays until the position
        // changes.
        s.MPTChannelNextVolume[c] = kFullVolume;
      }
      b = kEmptyStep;  // a note ends the row as an empty step does
    }
    if (b >= 0x40 && b < 0x60) {
      if (sounding) s.MPTChannelMainInstr[c] = U8(b - 0x40);
    } else if (b >= 0x80 && b < 0xC0) {
      // 0x83 makes three resting rows follow each note or empty step, so the channel reads again
      // on the fourth row.
      walk.EmptyPosNumber[c] = U8(b - 0x80);
    } else if (b >= 0xC0 && b < 0xD0) {
      if (sounding) s.MPTChannelNextVolume[c] = U8(b - 0xC0);
    } else if (b >= 0xE0 && b < 0xF0) {
      // With 64 rows this sets 63, which the increment in MPTStepRow turns into 64, ending the
      // pattern. Lower channels still read their row first.
      walk.PatternPos = U8(s.MPTPatternLength - 1);  // a pattern break, after this row
      return;
    } else if (b >= 0xF0) {
      walk.EmptyPosCounter[c] = walk.EmptyPosNumber[c];
      return;
    }
  }
}

void MPTStepRow(MptState& s, MPTSongWalk& walk, bool sounding) {
  for (int c = 3; c >= 0; --c) MPTReadChannelRow(s, walk, c, sounding);
  ++walk.PatternPos;
  if (walk.PatternPos >= s.MPTPatternLength) {
    ++walk.TrackPos;
    walk.PatternPos = 0;
    // Without this, a rest or read position from the old pattern would carry into the new one.
    for (int c = 0; c < 4; ++c) {
      walk.EmptyPosNumber[c] = 0;
      walk.EmptyPosCounter[c] = 0;
      walk.PatternProcPos[c] = 0;
    }
    if (sounding) MPTForgetNoteChoices(s);
  }
  walk.TempoCounter = s.MPTTempo;
}
