// The TMC player call: the row phase, the instrument steps, and the eight channels combined
// into the registers of the two chips.
#include "tmc_player.h"
#include "tmc_state.h"

namespace {

struct JoinedPair {
  int low;
  int high;
  uint8_t audctl_bit;
};
constexpr JoinedPair kJoinedPairs[] = {{0, 1, 0x10}, {2, 3, 0x08}, {4, 5, 0x10}, {6, 7, 0x08}};

// Volume minus attenuation; 0 when the subtraction went below 0.
uint8_t Attenuated(uint8_t volume, int attenuation) {
  // Both operands are at most 15, so a negative result wraps to 0xf1 or above and shows in the
  // high nibble: 5 - 7 gives 0xfe, hence 0.
  const uint8_t result = U8(volume - attenuation);
  return (result & 0xf0) ? 0 : result;
}

// Builds the registers from the channels' instrument outputs.
void ProduceRegisters(TmcState& s) {
  uint8_t primary[kTmcChannels];
  uint8_t secondary[kTmcChannels];
  for (int c = 0; c < kTmcChannels; ++c) {
    primary[c] = Attenuated(s.TMCPriVolume[c], s.TMCSubVolume[c] >> 4);
    secondary[c] = Attenuated(s.TMCSecVolume[c], s.TMCSubVolume[c] & 0x0f);
    // A tune index whose low six bits are 0 is a rest, whatever its page.
    if ((s.TMCActualTune[c] & 0x3f) == 0) primary[c] = secondary[c] = 0;
  }
  // A chip channel whose own channel is silent sounds its partner's secondary output.
  int source[kTmcChannels];
  // The partner lends its frequency and distortion along with its volume; source[] records the
  // choice for the two loops below.
  for (int c = 0; c < kTmcChannels; ++c) {
    const int partner = TMCInversedChannel[c];
    uint8_t volume = primary[c];
    source[c] = c;
    if (primary[c] == 0 && secondary[partner] != 0) {
      source[c] = partner;
      volume = secondary[partner];
    }
    s.TMCAUDFV[c] = s.TMCChannelFreq[source[c]];
    s.TMCAUDCV[c] = U8((s.TMCChannelDist[source[c]] & 0xf0) | volume);
  }
  // The channel that sounds on the high side decides for both halves, and the low side's own
  // frequency is overwritten. The tables have 64 entries, so the page bits are masked off.
  for (const JoinedPair& pair : kJoinedPairs) {
    const int source_channel = source[pair.high];
    if (s.TMCAudctl[source_channel] & pair.audctl_bit) {
      const int note = s.TMCActualTune[source_channel] & 0x3f;
      s.TMCAUDFV[pair.low] = TMCLo16Table[note];
      s.TMCAUDFV[pair.high] = TMCHi16Table[note];
    }
  }
  for (int chip = 0; chip < 2; ++chip) {
    uint8_t audctl = 0;
    for (int c = 4 * chip; c < 4 * chip + 4; ++c) audctl |= s.TMCAudctl[source[c]];
    s.TMCAUDCTLV[chip] = audctl;
  }
}

}  // namespace

void tmc_Reset(TmcState& s) {
  for (int c = 0; c < kTmcChannels; ++c) {
    s.TMCSubVolume[c] = 0;
    s.TMCInstrNum[c] = 255;
    s.TMCAUDFV[c] = 0;
    s.TMCAUDCV[c] = 0;
  }
  TMCResetInstrumentState(s);
  s.TMCAUDCTLV[0] = s.TMCAUDCTLV[1] = 0;
  TMCStartSongWalk(s, s.TMCPlayWalk);
}

int tmc_PlayerCall(TmcState& s) {
  TMCSongWalk& walk = s.TMCPlayWalk;
  // Rows are read only on a row's first call. At the song's end the call returns before changing
  // anything, so repeated calls give the same result.
  if (walk.ToTempo == 0) {
    const int end = TMCSongEndTest(s, walk);
    if (end < 0) return end;
    // Channel 0 is read last, so when several channels set a speed in one row, the lowest-numbered
    // one decides.
    for (int c = kTmcChannels - 1; c >= 0; --c) TMCReadChannelRow(s, walk, c, true);
  }
  // Going downwards, channel c + 2 has stepped before channel c retunes it.
  for (int c = kTmcChannels - 1; c >= 0; --c) TMCInstrumentStep(s, c);
  ProduceRegisters(s);
  TMCAdvanceSongWalk(walk);
  return 0;
}

int tmc_GetFPJ(const TmcState& s) {
  return s.TMCCallsPerFrame;
}

uint8_t tmc_GetAUDF(const TmcState& s, uint8_t channel) {
  return s.TMCAUDFV[channel & 7];
}
uint8_t tmc_GetAUDC(const TmcState& s, uint8_t channel) {
  return s.TMCAUDCV[channel & 7];
}
uint8_t tmc_GetAUDCTL(const TmcState& s, uint8_t chip) {
  return s.TMCAUDCTLV[chip & 1];
}
