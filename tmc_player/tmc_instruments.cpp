// TMC instruments: note start, the envelope and sustain phases, the transpose table, the seven
// effects and the tuning of filtering channels.
#include "kelmar_assert.h"
#include "tmc_state.h"

#include <cstdlib>

uint8_t ChannelFreq[kTmcChannels];
uint8_t ChannelDist[kTmcChannels];
uint8_t PriVolume[kTmcChannels];
uint8_t SecVolume[kTmcChannels];
uint8_t Audctl[kTmcChannels];
// Index into FreqTable. ProduceRegisters mutes the channel when the low six bits are 0 and uses
// the same bits to look up the 16-bit frequency of a joined pair.
uint8_t ActualTune[kTmcChannels];
uint8_t InstrTune[kTmcChannels];
uint8_t ChannelTranspose[kTmcChannels];
uint8_t FreqTableToUse[kTmcChannels];
uint8_t ChannelPlays[kTmcChannels];
// Position in the envelope; from kTmcEnvelopeSteps on, the note is in its sustain phase.
int InstrCounter[kTmcChannels];
int PriToVolumeDec[kTmcChannels];
int SecToVolumeDec[kTmcChannels];
int ToTranspose[kTmcChannels];
int TransposeNum[kTmcChannels];
uint8_t DelayToEffect[kTmcChannels];
// Frequency offset of the current effect, kept apart from ChannelFreq so that TuneFilteringChannel
// can apply it to the filtering channel too.
uint8_t EffectHelper1[kTmcChannels];
uint8_t EffectHelper2[kTmcChannels];
uint8_t EffectParam[kTmcChannels];
uint8_t EffectTempo[kTmcChannels];
uint8_t EffectToTempo[kTmcChannels];

namespace {

// Instrument record offsets.
constexpr int kTransposeTable = 0x3f;
constexpr int kFilterDetune = 0x47;
constexpr int kAudctl = 0x48;
constexpr int kAlternateAudctl = 0x49;
constexpr int kPrimaryDecay = 0x4a;
constexpr int kSecondaryDecay = 0x4b;
constexpr int kEffect = 0x4c;
constexpr int kEffectDelay = 0x4d;
constexpr int kTableAndEffectTempo = 0x4e;
constexpr int kTransposeControl = 0x4f;

// A channel that has selected no instrument since the reset plays EmptyInstrument.
const BoundedBytes& SelectedRecord(int c) {
  const int instrument = InstrNum[c];
  if (instrument < 0 || instrument >= kTmcInstruments) return EmptyInstrumentRun;
  return Instrument[instrument];
}

uint8_t NoteIndex(int c) {
  // The sum wraps at 8 bits, so a transposition can also lower the note: note 0x10, table 0x40 and
  // transposition 0xff give 0x4f.
  return U8(InstrTune[c] + FreqTableToUse[c] + ChannelTranspose[c]);
}

// One of the 21 envelope steps; returns whether the call is an effect call (command 0).
bool EnvelopeStep(int c, const BoundedBytes& record) {
  const int at = 3 * InstrCounter[c];
  const uint8_t s0 = ReadBounded(record, at);
  const uint8_t s1 = ReadBounded(record, at + 1);
  const uint8_t p = ReadBounded(record, at + 2);
  PriVolume[c] = s0 & 0x0f;
  SecVolume[c] = s1 & 0x0f;
  ChannelDist[c] = s0 & 0xf0;
  // Cleared so that a step with a direct frequency command passes no offset from an earlier effect
  // to the filtering channel.
  EffectHelper1[c] = 0;
  // The top bit only picks the AUDCTL source and is masked out of the command below. So 0x80 takes
  // the alternate AUDCTL and is still an effect call, while 0x93 takes it with command 1 and
  // secondary volume 3.
  if ((s1 & 0xf0) == 0) {
    Audctl[c] = ReadBounded(record, kAudctl);
  } else if (s1 & 0x80) {
    Audctl[c] = ReadBounded(record, kAlternateAudctl);
  } else {
    Audctl[c] = 0;
  }
  switch (s1 & 0x70) {
    case 0x00:
      return true;
    case 0x10:
      ChannelFreq[c] = p;
      break;
    case 0x20:
      // Builds on the frequency left by the previous call, so repeated steps slide the pitch while
      // ActualTune stays as it was.
      ChannelFreq[c] = U8(ChannelFreq[c] + p);
      break;
    case 0x30:
      ActualTune[c] = NoteIndex(c);
      // Here the parameter detunes the frequency after the table lookup; command 0x70 adds it to
      // the note index before the lookup.
      ChannelFreq[c] = U8(FreqTable[ActualTune[c]] + p);
      break;
    case 0x40:
      ChannelFreq[c] = U8(std::rand() & p);
      break;
    case 0x50:
      ActualTune[c] = p;
      ChannelFreq[c] = FreqTable[p];
      break;
    case 0x60:
      ChannelFreq[c] = U8(ChannelFreq[c] + FreqTable[p]);
      break;
    default:  // 0x70
      ActualTune[c] = U8(InstrTune[c] + FreqTableToUse[c] + p + ChannelTranspose[c]);
      ChannelFreq[c] = FreqTable[ActualTune[c]];
      break;
  }
  return false;
}

// Counts a sustain call towards the next decrement; the count must meet the period exactly.
void Decay(int& count, uint8_t period, uint8_t& volume) {
  if (period == 0) return;
  ++count;
  if (count == period) {
    count = 0;
    if (volume != 0) --volume;
  }
}

void SustainStep(int c, const BoundedBytes& record) {
  Audctl[c] = ReadBounded(record, kAudctl);
  // InstrumentStep increments the counter afterwards, which brings it back to kTmcEnvelopeSteps:
  // the note stays in sustain and the counter stops growing.
  InstrCounter[c] = kTmcEnvelopeSteps - 1;
  Decay(PriToVolumeDec[c], ReadBounded(record, kPrimaryDecay), PriVolume[c]);
  Decay(SecToVolumeDec[c], ReadBounded(record, kSecondaryDecay), SecVolume[c]);
}

void MoveTransposeIndex(int c, uint8_t control) {
  // The low nibble is the number of extra calls an entry lasts, bits 4 to 6 the last index and bit
  // 7 the direction. Control 0x21 holds each entry for two calls in the order 0, 1, 2, 0; 0xa1
  // gives 0, 2, 1, 0.
  ++ToTranspose[c];
  if (ToTranspose[c] <= (control & 0x0f)) return;
  ToTranspose[c] = 0;
  const int last = (control >> 4) & 7;
  if (control & 0x80) {
    if (--TransposeNum[c] < 0) TransposeNum[c] = last;
  } else {
    if (++TransposeNum[c] > last) TransposeNum[c] = 0;
  }
}

// The accumulator steps by one towards the parameter's sign; on meeting the parameter the
// parameter flips to its complement, so the accumulator swings between q and NOT q.
void Swing(uint8_t& h, uint8_t& q) {
  // With q = 2 the accumulator climbs 1, 2, then q becomes 0xfd (-3) and it falls 1, 0, -1, -2, -3
  // before turning again.
  h = S8(q) >= 0 ? U8(h + 1) : U8(h - 1);
  if (h == q) q = U8(~q);
}

// Applies the effect on working copies of the committed accumulator and parameter, which are
// committed only once every EffectTempo + 1 effect calls.
void RunEffect(int c, const BoundedBytes& record) {
  uint8_t h = EffectHelper2[c];
  uint8_t q = EffectParam[c];
  switch (ReadBounded(record, kEffect) & 0x70) {
    case 0x10:
      // The low two bits of the accumulator form a four-phase vibrato: no offset, plus q, no
      // offset, minus q.
      if ((h & 1) == 0) {
        EffectHelper1[c] = 0;
      } else if ((h & 2) == 0) {
        EffectHelper1[c] = q;
        ChannelFreq[c] = U8(ChannelFreq[c] + q);
      } else {
        EffectHelper1[c] = U8(-q);
        ChannelFreq[c] = U8(ChannelFreq[c] - q);
      }
      h = U8(h + 1);
      break;
    case 0x20:
      Swing(h, q);
      EffectHelper1[c] = h;
      ChannelFreq[c] = U8(ChannelFreq[c] + h);
      break;
    case 0x30:
      Swing(h, q);
      ActualTune[c] = U8(ActualTune[c] + h);
      ChannelFreq[c] = FreqTable[ActualTune[c]];
      break;
    case 0x40:
      EffectHelper1[c] = h;
      ChannelFreq[c] = U8(ChannelFreq[c] + h);
      // Advanced after use, so the first offset is 0; with q = 3 the committed values run 0, 3, 6.
      // EffectCall has rebuilt the base frequency, so h is the whole offset and not an increment.
      h = U8(h + q);
      break;
    case 0x50:
      ActualTune[c] = U8(ActualTune[c] - h);
      ChannelFreq[c] = FreqTable[ActualTune[c]];
      h = U8(h + q);
      break;
    case 0x60:
      ChannelFreq[c] = U8(ChannelFreq[c] - q);
      EffectHelper1[c] = U8(-q);
      break;
    case 0x70:
      // Volumes move only on the call that commits, one unit at a time, and one side rises only
      // while the other is not 0. EnvelopeStep reloads both volumes on each step, so the change
      // builds up only during sustain.
      if (EffectToTempo[c] == 0) {
        if (S8(q) < 0) {
          if (SecVolume[c] != 0 && PriVolume[c] != 15) ++PriVolume[c];
        } else {
          if (PriVolume[c] != 0 && SecVolume[c] != 15) ++SecVolume[c];
        }
      }
      break;
    default:  // 0x00: no effect
      break;
  }
  // With EffectTempo 2 the counter reads 2, 1, 0, so the third call commits; the two before it
  // discard their h and q, and the same offset is repeated.
  if (EffectToTempo[c] == 0) {
    EffectHelper2[c] = h;
    EffectParam[c] = q;
    EffectToTempo[c] = EffectTempo[c];
  } else {
    --EffectToTempo[c];
  }
}

void EffectCall(int c, const BoundedBytes& record) {
  // MoveTransposeIndex keeps the index within the eight entries of the transpose table.
  KELMAR_ASSERT(TransposeNum[c] >= 0 && TransposeNum[c] < 8);
  const uint8_t offset = ReadBounded(record, kTransposeTable + TransposeNum[c]);
  // Pitch is rebuilt from the note on each effect call, which is why the effects add their full
  // offset instead of accumulating in ChannelFreq.
  ActualTune[c] = U8(NoteIndex(c) + offset);
  ChannelFreq[c] = FreqTable[ActualTune[c]];
  // Runs before the delay test, so the transpose table already moves while the effect is still
  // waiting.
  MoveTransposeIndex(c, ReadBounded(record, kTransposeControl));
  if (DelayToEffect[c] != 0) {
    --DelayToEffect[c];
    return;
  }
  RunEffect(c, record);
}

// Channels 0, 1, 4 and 5 clock the high-pass filter of channels 2, 3, 6 and 7; with their
// AUDCTL filter bit set they tune the filtering channel, whose own step ran earlier in the call.
void TuneFilteringChannel(int c, const BoundedBytes& record) {
  uint8_t bit = 0;
  switch (c & 3) {
    case 0:
      bit = 0x04;
      break;
    case 1:
      bit = 0x02;
      break;
    default:
      return;
  }
  if ((Audctl[c] & bit) == 0) return;
  const int f = c + 2;
  // Only the pitch of the filtering channel is replaced; its volumes and distortion remain those
  // of its own step. With detune 0, no effect offset and a table value of 0x50, it gets 0x51.
  ActualTune[f] = U8(ReadBounded(record, kFilterDetune) + ActualTune[c]);
  ChannelFreq[f] = U8(FreqTable[ActualTune[f]] + EffectHelper1[c] + 1);
}

}  // namespace

uint8_t tmc_TuneToFreq(uint8_t index) {
  return FreqTable[index];
}

void tmc_ChangeInstrument(uint8_t channel, uint8_t instrument) {
  // The mask keeps the number within 0 to 63. A sounding note is not restarted: its next step
  // reads the new record at the current envelope position.
  InstrNum[channel & 7] = instrument & 0x3f;
}

// Select the instrument first: the effect, its delay and tempo and the frequency table are read
// here and kept until the next note start, while envelope steps read the record on each call.
void tmc_PlayInstrument(uint8_t channel, uint8_t note, uint8_t transposition) {
  const int c = channel & 7;
  const BoundedBytes& record = SelectedRecord(c);
  const uint8_t table_and_tempo = ReadBounded(record, kTableAndEffectTempo);
  const uint8_t effect = ReadBounded(record, kEffect);
  InstrTune[c] = note & 0x3f;
  InstrCounter[c] = 0;
  PriToVolumeDec[c] = 0;
  SecToVolumeDec[c] = 0;
  ToTranspose[c] = 0;
  TransposeNum[c] = 0;
  ChannelTranspose[c] = transposition;
  FreqTableToUse[c] = table_and_tempo & 0xc0;
  ActualTune[c] = NoteIndex(c);
  ChannelFreq[c] = FreqTable[ActualTune[c]];
  PriVolume[c] = 0;
  SecVolume[c] = 0;
  ChannelPlays[c] = 1;
  DelayToEffect[c] = ReadBounded(record, kEffectDelay);
  EffectHelper1[c] = 0;
  EffectHelper2[c] = 0;
  // Sign and magnitude become two's complement: 0x83 gives 0xfd (-3) and 0x03 gives 3.
  EffectParam[c] = (effect & 0x80) ? U8(-(effect & 0x0f)) : U8(effect & 0x0f);
  EffectTempo[c] = table_and_tempo & 0x3f;
  EffectToTempo[c] = EffectTempo[c];
}

// Clearing ChannelPlays keeps each channel silent until tmc_PlayInstrument starts a note on it.
// The selected instruments are reset by tmc_Reset, not here.
void ResetInstrumentState() {
  for (int c = 0; c < kTmcChannels; ++c) {
    ChannelFreq[c] = ChannelDist[c] = PriVolume[c] = SecVolume[c] = 0;
    Audctl[c] = ActualTune[c] = InstrTune[c] = ChannelTranspose[c] = 0;
    FreqTableToUse[c] = ChannelPlays[c] = 0;
    InstrCounter[c] = PriToVolumeDec[c] = SecToVolumeDec[c] = 0;
    ToTranspose[c] = TransposeNum[c] = 0;
    DelayToEffect[c] = EffectHelper1[c] = EffectHelper2[c] = 0;
    EffectParam[c] = EffectTempo[c] = EffectToTempo[c] = 0;
  }
}

// Must run from channel 7 down to 0, as tmc_PlayerCall does: a filter-clocking channel overwrites
// the pitch of channel c + 2, which would be lost if that channel stepped later.
void InstrumentStep(int c) {
  if (ChannelPlays[c] == 0) {
    ActualTune[c] = ChannelFreq[c] = ChannelDist[c] = 0;
    PriVolume[c] = SecVolume[c] = Audctl[c] = 0;
    return;
  }
  const BoundedBytes& record = SelectedRecord(c);
  // Stays true in the sustain phase, so transposition and effects go on running after the last
  // envelope step.
  bool effect_call = true;
  if (InstrCounter[c] < kTmcEnvelopeSteps) {
    effect_call = EnvelopeStep(c, record);
  } else {
    SustainStep(c, record);
  }
  if (effect_call) EffectCall(c, record);
  TuneFilteringChannel(c, record);
  ++InstrCounter[c];
}
