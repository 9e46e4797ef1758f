// MPT instruments: a 16-step envelope with per-step commands, then a slow volume decrease;
// a four-entry note-offset table; eight pitch effects after a delay; the instrument's AUDCTL
// bits with the filtering channel and the joined divider on channel 1.
#include <cstdlib>

#include "mpt_state.h"

const MPTStream* MPTChannelInstrPointer[4];
int32_t MPTChannelInstrPos[4];
uint8_t MPTChannelInstrNote[4];
uint8_t MPTChannelMainVolume[4];
uint8_t MPTChannelInstrVolume[4];
uint8_t MPTChannelInstrFreq[4];
uint8_t MPTChannelDecVolCounter[4];
uint8_t MPTChannelTrasposeNumber[4];
uint8_t MPTEffectDelay[4];
uint8_t MPTChannelEffect[4];
uint8_t MPTChannelEffectParam[4];
uint8_t MPTEffectHelper2[4];

namespace {

constexpr int32_t kInstrPosLimit = 0x40000000;
constexpr uint8_t kJoinedPair = 0x10;

const uint8_t* FreqTableOf(const MPTStream& instrument) {
  return MPTFreqTable[(MPTReadByte(instrument, kMPTInstrControl) >> 4) & 3];
}

// Effects 6 and 7: k swings between +p and -(p + 1); p flips sign at each turn.
void SwingEffect(uint8_t& k, uint8_t& p) {
  k = (p & 0x80) != 0 ? U8(k - 1) : U8(k + 1);
  if (p == k) p = U8(~p);
}

}  // namespace

void mpt_SetInstr(uint8_t channel, uint8_t instrument, uint8_t note, uint8_t volume) {
  const uint8_t c = channel & 3;
  const MPTStream& instr = instrument < 32 ? MPTInstrument[instrument] : MPTEmptyInstrumentStream;
  MPTChannelMainVolume[c] = volume & 0x0F;
  MPTChannelInstrPointer[c] = &instr;
  MPTChannelInstrPos[c] = 0;
  MPTChannelInstrNote[c] = note & 0x3F;
  MPTChannelInstrFreq[c] = FreqTableOf(instr)[note & 0x3F];
  MPTChannelInstrVolume[c] = 0;
  MPTChannelDecVolCounter[c] = MPTReadByte(instr, kMPTInstrDecVolSpeed);
  MPTChannelTrasposeNumber[c] = 0;
  MPTEffectDelay[c] = U8((MPTReadByte(instr, kMPTInstrControl) & 7) * 4);
  const uint8_t effect = MPTReadByte(instr, kMPTInstrEffect);
  MPTChannelEffect[c] = (effect >> 4) & 7;
  MPTChannelEffectParam[c] = effect & 0x0F;
  MPTEffectHelper2[c] = 0;
}

void mpt_PlayInstr(uint8_t channel) {
  const uint8_t c = channel & 3;
  const MPTStream& instr = *MPTChannelInstrPointer[c];
  const int32_t s = MPTChannelInstrPos[c];
  const uint8_t* table = FreqTableOf(instr);
  const bool in_envelope = s <= 15;
  const uint32_t step = in_envelope ? 2u * static_cast<uint32_t>(s) : 0x1Eu;

  // Envelope.
  const uint8_t e = MPTReadByte(instr, step);
  const uint8_t dec_speed = MPTReadByte(instr, kMPTInstrDecVolSpeed);
  if (in_envelope) {
    MPTChannelInstrVolume[c] = e & 0x0F;
  } else if (dec_speed != 0 && MPTChannelInstrVolume[c] != 0) {
    if (--MPTChannelDecVolCounter[c] == 0) {
      MPTChannelDecVolCounter[c] = dec_speed;
      --MPTChannelInstrVolume[c];
    }
  }

  // Volume.
  int volume = MPTChannelMainVolume[c] + MPTChannelInstrVolume[c] - 15;
  if (volume < 0) volume = 0;
  MPTAUDC[c] = U8((e & 0xF0) + volume);

  // Command.
  uint8_t cmd = 0;
  uint8_t q = 0;
  if (in_envelope) {
    const uint8_t b = MPTReadByte(instr, step + 1);
    cmd = b & 0x0F;
    if (cmd != 0) q = MPTReadByte(instr, kMPTInstrParams + (b >> 5));
  }
  MPTChannelAUDCTL[c] = 0;
  uint8_t& f = MPTChannelInstrFreq[c];
  switch (cmd) {
    case 1:
      f = q;
      break;
    case 2:
      f = U8(f + q);
      break;
    case 3:
      f = table[(MPTChannelInstrNote[c] + q) & 0x3F];
      break;
    case 4:
      f = q;
      if (c == 0) MPTChannelAUDCTL[c] = 0x40;  // channel 0 on the machine clock
      if (c == 2) MPTChannelAUDCTL[c] = 0x20;  // channel 2 on the machine clock
      break;
    case 5:
      f = q;
      MPTChannelAUDCTL[c] = 0x80;
      break;
    case 6:
      f = q;
      MPTChannelAUDCTL[c] = 0x01;  // 15 kHz base clock
      break;
    case 7:
      f = U8(q & (std::rand() % 255));
      break;
    default:  // 0: the note and effect below; 8 to 15 set nothing
      break;
  }

  uint8_t n = 0;
  if (cmd == 0) {
    n = U8(MPTChannelInstrNote[c] +
           MPTReadByte(instr, kMPTInstrNoteOffsets + MPTChannelTrasposeNumber[c]));
    f = table[n & 0x3F];
    MPTChannelTrasposeNumber[c] = U8((MPTChannelTrasposeNumber[c] + 1) & 3);

    if (MPTEffectDelay[c] != 0) {
      --MPTEffectDelay[c];
    } else {
      uint8_t k = MPTEffectHelper2[c];
      uint8_t p = MPTChannelEffectParam[c];
      switch (MPTChannelEffect[c]) {
        case 0:  // vibrato: 0, +p, 0, -p, ...
          if ((k & 1) != 0) f = (k & 2) == 0 ? U8(f + p) : U8(f - p);
          k = U8(k + 1);
          break;
        case 1:
          f = U8(f - p);
          break;
        case 2:
          k = U8(k + 1);
          f = U8(f + k);
          break;
        case 3:
          k = U8(k + 1);
          n = U8(n + k);
          f = table[n & 0x3F];
          break;
        case 4:
          k = U8(k - 1);
          f = U8(f + k);
          break;
        case 5:
          k = U8(k - 1);
          n = U8(n + k);
          f = table[n & 0x3F];
          break;
        case 6:
          SwingEffect(k, p);
          f = U8(f + k);
          break;
        default:  // 7
          SwingEffect(k, p);
          n = U8(n + k);
          f = table[n & 0x3F];
          break;
      }
      MPTEffectHelper2[c] = k;
      MPTChannelEffectParam[c] = p;
    }

    MPTChannelAUDCTL[c] = MPTReadByte(instr, kMPTInstrAUDCTL);
    if ((MPTTableAUDCTLFiltered[c] & MPTChannelAUDCTL[c]) != 0) {
      MPTAUDF[c + 2] = U8(table[(MPTReadByte(instr, kMPTInstrParams) + n) & 0x3F] + 1);
    }
  }

  MPTAUDF[c] = f;
  if (c == 1) {
    // Only a frame without command can ask for the join, so n is the note of step 6 here.
    MPTJoinNote = (MPTChannelAUDCTL[1] & kJoinedPair) != 0 ? U8(n & 0x3F) : 0;
  }
  if (s < kInstrPosLimit) MPTChannelInstrPos[c] = s + 1;
}
