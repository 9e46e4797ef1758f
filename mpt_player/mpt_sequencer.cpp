// The MPT player's frame: every MPTTempo frames a row step through the four channels'
// patterns, in every frame the four instruments, then the joined divider and AUDCTL.
#include "mpt_state.h"

uint8_t MPTTempoCounter;
uint8_t MPTTrackPos;
uint8_t MPTPatternPos;
uint8_t MPTJumpCommandEncountered;
uint16_t MPTPatternProcPos[4];
uint8_t MPTEmptyPosNumber[4];
uint8_t MPTEmptyPosCounter[4];
uint8_t MPTChannelNextVolume[4];
uint8_t MPTChannelMainInstr[4];

uint8_t MPTAUDF[4];
uint8_t MPTAUDC[4];
uint8_t MPTChannelAUDCTL[4];
uint8_t MPTAUDCTL;
uint8_t MPTJoinNote;

namespace {

constexpr uint8_t kNoInstrumentChosen = 0xFF;

void ClearChannelRowState(int c) {
  MPTEmptyPosNumber[c] = 0;
  MPTEmptyPosCounter[c] = 0;
  MPTPatternProcPos[c] = 0;
  MPTChannelNextVolume[c] = 15;
  MPTChannelMainInstr[c] = kNoInstrumentChosen;
}

// Reads the channel's pattern bytes up to the one that ends its row.
void ReadChannelRow(uint8_t c) {
  const uint32_t entry = 2u * MPTTrackPos;
  // The end test has passed, so every channel's pattern number is below 0x40.
  const MPTStream& pattern = MPTPattern[MPTReadByte(MPTTrack[c], entry)];
  const uint8_t transpose = MPTReadByte(MPTTrack[c], entry + 1);
  for (;;) {
    uint8_t b = MPTNextPatternByte(pattern, MPTPatternProcPos[c]);
    if (b < 0x40) {
      mpt_SetInstr(c, MPTChannelMainInstr[c], U8(b + transpose), MPTChannelNextVolume[c]);
      MPTChannelNextVolume[c] = 15;
      b = 0xFE;  // a note ends the row as an empty step does
    }
    if (b >= 0x40 && b < 0x60) {
      MPTChannelMainInstr[c] = U8(b - 0x40);
    } else if (b >= 0x80 && b < 0xC0) {
      MPTEmptyPosNumber[c] = U8(b - 0x80);
    } else if (b >= 0xC0 && b < 0xD0) {
      MPTChannelNextVolume[c] = U8(b - 0xC0);
    } else if (b >= 0xE0 && b < 0xF0) {
      MPTPatternPos = U8(MPTPatternLength - 1);
      return;
    } else if (b >= 0xF0) {
      MPTEmptyPosCounter[c] = MPTEmptyPosNumber[c];
      return;
    }
  }
}

// Returns -1 or -2 when the song position holds an end marker, else 0.
int RowStep() {
  const int end_channel = MPTEndMarkerChannel(MPTTrackPos);
  if (end_channel >= 0) {
    uint8_t loop = MPTReadByte(MPTTrack[end_channel], 2u * MPTTrackPos + 1);
    if (loop >= 0x80) loop = 0;
    MPTJumpCommandEncountered = loop;
    return loop == 0 ? -1 : -2;
  }
  for (int c = 3; c >= 0; --c) {
    if (MPTEmptyPosCounter[c] != 0) {
      --MPTEmptyPosCounter[c];
      continue;
    }
    ReadChannelRow(U8(c));
  }
  ++MPTPatternPos;
  if (MPTPatternPos >= MPTPatternLength) {
    ++MPTTrackPos;
    MPTPatternPos = 0;
    for (int c = 0; c < 4; ++c) ClearChannelRowState(c);
  }
  MPTTempoCounter = MPTTempo;
  return 0;
}

}  // namespace

int MPTEndMarkerChannel(uint8_t position) {
  for (int c = 0; c < 4; ++c) {
    if (MPTReadByte(MPTTrack[c], 2u * position) >= 0x40) return c;
  }
  return -1;
}

void mpt_Reset() {
  for (uint8_t c = 0; c < 4; ++c) {
    MPTAUDF[c] = 0;
    MPTAUDC[c] = 0;
    ClearChannelRowState(c);
    mpt_SetInstr(c, kNoInstrumentChosen, 0, 0);
  }
  MPTAUDCTL = 0;
  MPTTempoCounter = 0;
  MPTTrackPos = 0;
  MPTPatternPos = 0;
  MPTJumpCommandEncountered = 0xFF;
}

int mpt_PlayerCall() {
  if (MPTTempoCounter == 0) {
    const int end = RowStep();
    if (end != 0) return end;
  }
  --MPTTempoCounter;
  MPTJoinNote = 0;
  for (int c = 3; c >= 0; --c) mpt_PlayInstr(U8(c));
  if (MPTJoinNote != 0) {
    MPTAUDF[0] = MPTLo16Table[MPTJoinNote];
    MPTAUDF[1] = MPTHi16Table[MPTJoinNote];
  }
  MPTAUDCTL =
      U8(MPTChannelAUDCTL[0] | MPTChannelAUDCTL[1] | MPTChannelAUDCTL[2] | MPTChannelAUDCTL[3]);
  return 0;
}

int mpt_GetFPJ() {
  return 1;
}
uint8_t mpt_GetAUDF(uint8_t channel) {
  return MPTAUDF[channel & 3];
}
uint8_t mpt_GetAUDC(uint8_t channel) {
  return MPTAUDC[channel & 3];
}
uint8_t mpt_GetAUDCTL(uint8_t) {
  return MPTAUDCTL;
}
