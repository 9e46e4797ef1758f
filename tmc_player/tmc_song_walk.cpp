// Walking the song table and the pattern streams, for playback and for the dry run alike.
#include "kelmar_assert.h"
#include "tmc_state.h"

namespace {

// Line byte 15 - 2c is channel c's pattern number, line byte 14 - 2c its transposition.
uint8_t PatternByte(const TmcState& s, int line, int c) {
  return TMCSongLineByte(s, line, 15 - 2 * c);
}
uint8_t TranspositionByte(const TmcState& s, int line, int c) {
  return TMCSongLineByte(s, line, 14 - 2 * c);
}

// A speed byte with low bits 0 breaks the pattern; otherwise it sets the calls per row,
// already for the row that holds it.
void ApplySpeedByte(const TmcState& s, TMCSongWalk& walk, uint8_t t) {
  if ((t & 0x7f) != 0) {
    walk.Tempo = s.TMCCallsPerFrame * ((t & 0x7f) + 1);
  } else {
    walk.PatternPos = kTmcRowsPerLine;
  }
}

}  // namespace

uint8_t TMCSongLineByte(const TmcState& s, int line, int byte) {
  return ReadBounded(s.TMCSongData, line * kTmcLineSize + byte);
}

bool TMCIsEndLine(const TmcState& s, int line) {
  for (int c = 0; c < kTmcChannels; ++c) {
    if (PatternByte(s, line, c) & 0x80) return true;
  }
  return false;
}

int TMCStartTempo(const TmcState& s) {
  return (ReadBounded(s.TMCSongInfo, kTmcSpeedOffset) + 1) * s.TMCCallsPerFrame;
}

void TMCStartSongWalk(const TmcState& s, TMCSongWalk& walk) {
  walk = TMCSongWalk{};
  walk.Tempo = TMCStartTempo(s);
}

int TMCSongEndTest(const TmcState& s, const TMCSongWalk& walk) {
  if (TMCIsEndLine(s, walk.SongPos)) return -2;
  if (walk.SongPos >= s.TMCSongLength) return -1;
  return 0;
}

void TMCReadChannelRow(TmcState& s, TMCSongWalk& walk, int c, bool sounding) {
  if (walk.EmptyPos[c] > 0) {
    --walk.EmptyPos[c];
    return;
  }
  const uint8_t pattern_number = PatternByte(s, walk.SongPos, c);
  KELMAR_ASSERT(pattern_number < kTmcPatterns);  // the end test has passed at this line
  const BoundedBytes& stream = s.TMCPattern[pattern_number & 0x7f];
  const uint8_t transposition = TranspositionByte(s, walk.SongPos, c);
  const uint8_t channel = U8(c);
  auto next = [&] { return ReadBounded(stream, walk.PosInPattern[c]++); };
  for (;;) {
    const uint8_t b = next();
    if (b < 0x40) {
      const uint8_t v = next();
      if (!sounding) return;
      if (b != 0) tmc_PlayInstrument(s, channel, b, transposition);
      s.TMCSubVolume[c] = v;
      return;
    }
    if (b == 0x40) {
      const uint8_t t = next();
      ApplySpeedByte(s, walk, t);
      if (t & 0x80) {
        const uint8_t v = next();
        if (sounding) s.TMCSubVolume[c] = v;
      }
      return;
    }
    if (b < 0x80) {
      if (sounding) tmc_PlayInstrument(s, channel, b, transposition);
      ApplySpeedByte(s, walk, next());
      const uint8_t v = next();
      if (sounding) s.TMCSubVolume[c] = v;
      return;
    }
    if (b < 0xc0) {
      if (sounding) tmc_ChangeInstrument(s, channel, b & 0x3f);
      continue;
    }
    walk.EmptyPos[c] = b & 0x3f;
    return;
  }
}

void TMCAdvanceSongWalk(TMCSongWalk& walk) {
  if (walk.ToTempo == 0) {
    ++walk.PatternPos;
    if (walk.PatternPos >= kTmcRowsPerLine) {
      walk.PatternPos = 0;
      for (int c = 0; c < kTmcChannels; ++c) {
        walk.PosInPattern[c] = 0;
        walk.EmptyPos[c] = 0;
      }
      ++walk.SongPos;
    }
  }
  ++walk.ToTempo;
  if (walk.ToTempo >= walk.Tempo) walk.ToTempo = 0;
}
