// The TMC player call: the row phase, the instrument steps, and the eight channels combined
// into the registers of the two chips.
#include "tmc_player.h"
#include "tmc_state.h"

uint8_t SubVolume[kTmcChannels];
int InstrNum[kTmcChannels];
uint8_t AUDFV[kTmcChannels];
uint8_t AUDCV[kTmcChannels];
uint8_t AUDCTLV[2];

namespace {

struct JoinedPair {
  int low;
  int high;
  uint8_t audctl_bit;
};
constexpr JoinedPair kJoinedPairs[] = {{0, 1, 0x10}, {2, 3, 0x08}, {4, 5, 0x10}, {6, 7, 0x08}};

// Volume minus attenuation; 0 when the subtraction went below 0.
uint8_t Attenuated(uint8_t volume, int attenuation) {
  const uint8_t result = U8(volume - attenuation);
  return (result & 0xf0) ? 0 : result;
}

// Builds the registers from the channels' instrument outputs.
void ProduceRegisters() {
  uint8_t primary[kTmcChannels];
  uint8_t secondary[kTmcChannels];
  for (int c = 0; c < kTmcChannels; ++c) {
    primary[c] = Attenuated(PriVolume[c], SubVolume[c] >> 4);
    secondary[c] = Attenuated(SecVolume[c], SubVolume[c] & 0x0f);
    if ((ActualTune[c] & 0x3f) == 0) primary[c] = secondary[c] = 0;
  }
  // A chip channel whose own channel is silent sounds its partner's secondary output.
  int source[kTmcChannels];
  for (int c = 0; c < kTmcChannels; ++c) {
    const int partner = InversedChannel[c];
    uint8_t volume = primary[c];
    source[c] = c;
    if (primary[c] == 0 && secondary[partner] != 0) {
      source[c] = partner;
      volume = secondary[partner];
    }
    AUDFV[c] = ChannelFreq[source[c]];
    AUDCV[c] = U8((ChannelDist[source[c]] & 0xf0) | volume);
  }
  for (const JoinedPair& pair : kJoinedPairs) {
    const int s = source[pair.high];
    if (Audctl[s] & pair.audctl_bit) {
      const int note = ActualTune[s] & 0x3f;
      AUDFV[pair.low] = Lo16Table[note];
      AUDFV[pair.high] = Hi16Table[note];
    }
  }
  for (int chip = 0; chip < 2; ++chip) {
    uint8_t audctl = 0;
    for (int c = 4 * chip; c < 4 * chip + 4; ++c) audctl |= Audctl[source[c]];
    AUDCTLV[chip] = audctl;
  }
}

}  // namespace

void tmc_Reset() {
  for (int c = 0; c < kTmcChannels; ++c) {
    SubVolume[c] = 0;
    InstrNum[c] = 255;
    AUDFV[c] = 0;
    AUDCV[c] = 0;
  }
  ResetInstrumentState();
  AUDCTLV[0] = AUDCTLV[1] = 0;
  StartSongWalk(PlayWalk);
}

int tmc_PlayerCall() {
  if (PlayWalk.ToTempo == 0) {
    const int end = SongEndTest(PlayWalk);
    if (end < 0) return end;
    for (int c = kTmcChannels - 1; c >= 0; --c) ReadChannelRow(PlayWalk, c, true);
  }
  for (int c = kTmcChannels - 1; c >= 0; --c) InstrumentStep(c);
  ProduceRegisters();
  AdvanceSongWalk(PlayWalk);
  return 0;
}

int tmc_GetFPJ() {
  return CallsPerFrame;
}

uint8_t tmc_GetAUDF(uint8_t channel) {
  return AUDFV[channel & 7];
}
uint8_t tmc_GetAUDC(uint8_t channel) {
  return AUDCV[channel & 7];
}
uint8_t tmc_GetAUDCTL(uint8_t chip) {
  return AUDCTLV[chip & 1];
}
