// The MPT player's frame: every MPTTempo frames a row step through the four channels'
// patterns, in every frame the four instruments, then the joined divider and AUDCTL.
#include "mpt_state.h"

uint8_t MPTJumpCommandEncountered;
uint8_t MPTChannelNextVolume[4];
uint8_t MPTChannelMainInstr[4];

uint8_t MPTAUDF[4];
uint8_t MPTAUDC[4];
uint8_t MPTChannelAUDCTL[4];
uint8_t MPTAUDCTL;
uint8_t MPTJoinNote;

namespace {

// At an end marker: -1, or -2 when the marker holds a loop position.
int EndResult(int end_channel) {
  uint8_t loop = ReadBounded(MPTTrack[end_channel], 2u * MPTPlayWalk.TrackPos + 1);
  if (loop >= 0x80) loop = 0;
  MPTJumpCommandEncountered = loop;
  return loop == 0 ? -1 : -2;
}

}  // namespace

void mpt_Reset() {
  MPTPlayWalk = MPTSongWalk{};
  MPTForgetNoteChoices();
  for (uint8_t c = 0; c < 4; ++c) {
    MPTAUDF[c] = 0;
    MPTAUDC[c] = 0;
    mpt_SetInstr(c, kMPTNoInstrument, 0, 0);
  }
  MPTAUDCTL = 0;
  MPTJumpCommandEncountered = 0xFF;
}

int mpt_PlayerCall() {
  if (MPTPlayWalk.TempoCounter == 0) {
    const int end_channel = MPTEndMarkerChannel(MPTPlayWalk.TrackPos);
    if (end_channel >= 0) return EndResult(end_channel);
    MPTStepRow(MPTPlayWalk, true);
  }
  --MPTPlayWalk.TempoCounter;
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
