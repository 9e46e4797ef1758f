// The MPT player's frame: every MPTTempo frames a row step through the four channels'
// patterns, in every frame the four instruments, then the joined divider and AUDCTL.
#include "mpt_state.h"

namespace {

// At an end marker: -1, or -2 when the marker holds a loop position.
int EndResult(MptState& s, int end_channel) {
  uint8_t loop = ReadBounded(s.MPTTrack[end_channel], 2u * s.MPTPlayWalk.TrackPos + 1);
  if (loop >= 0x80) loop = 0;
  s.MPTJumpCommandEncountered = loop;
  return loop == 0 ? -1 : -2;
}

}  // namespace

void mpt_Reset(MptState& s) {
  s.MPTPlayWalk = MPTSongWalk{};
  MPTForgetNoteChoices(s);
  for (uint8_t c = 0; c < 4; ++c) {
    s.MPTAUDF[c] = 0;
    s.MPTAUDC[c] = 0;
    mpt_SetInstr(s, c, kMPTNoInstrument, 0, 0);
  }
  s.MPTAUDCTL = 0;
  s.MPTJumpCommandEncountered = 0xFF;
}

int mpt_PlayerCall(MptState& s) {
  if (s.MPTPlayWalk.TempoCounter == 0) {
    const int end_channel = MPTEndMarkerChannel(s, s.MPTPlayWalk.TrackPos);
    if (end_channel >= 0) return EndResult(s, end_channel);
    MPTStepRow(s, s.MPTPlayWalk, true);
  }
  --s.MPTPlayWalk.TempoCounter;
  s.MPTJoinNote = 0;
  for (int c = 3; c >= 0; --c) mpt_PlayInstr(s, U8(c));
  if (s.MPTJoinNote != 0) {
    s.MPTAUDF[0] = MPTLo16Table[s.MPTJoinNote];
    s.MPTAUDF[1] = MPTHi16Table[s.MPTJoinNote];
  }
  s.MPTAUDCTL = U8(s.MPTChannelAUDCTL[0] | s.MPTChannelAUDCTL[1] | s.MPTChannelAUDCTL[2] |
                   s.MPTChannelAUDCTL[3]);
  return 0;
}

int mpt_GetFPJ(const MptState&) {
  return 1;
}
uint8_t mpt_GetAUDF(const MptState& s, uint8_t channel) {
  return s.MPTAUDF[channel & 3];
}
uint8_t mpt_GetAUDC(const MptState& s, uint8_t channel) {
  return s.MPTAUDC[channel & 3];
}
uint8_t mpt_GetAUDCTL(const MptState& s, uint8_t) {
  return s.MPTAUDCTL;
}
