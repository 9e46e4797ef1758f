// TMC instruments: note start, the envelope and sustain phases, the transpose table, the seven
// effects and the tuning of filtering channels.
#include "kelmar_assert.h"
#include "song_random.h"
#include "tmc_state.h"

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
const BoundedBytes& SelectedRecord(const TmcState& s, int c) {
  const int instrument = s.InstrNum[c];
  if (instrument < 0 || instrument >= kTmcInstruments) return EmptyInstrumentRun;
  return s.Instrument[instrument];
}

uint8_t NoteIndex(const TmcState& s, int c) {
  return U8(s.InstrTune[c] + s.FreqTableToUse[c] + s.ChannelTranspose[c]);
}

// One of the 21 envelope steps; returns whether the call is an effect call (command 0).
bool EnvelopeStep(TmcState& s, int c, const BoundedBytes& record) {
  const int at = 3 * s.InstrCounter[c];
  const uint8_t s0 = ReadBounded(record, at);
  const uint8_t s1 = ReadBounded(record, at + 1);
  const uint8_t p = ReadBounded(record, at + 2);
  s.PriVolume[c] = s0 & 0x0f;
  s.SecVolume[c] = s1 & 0x0f;
  s.ChannelDist[c] = s0 & 0xf0;
  s.EffectHelper1[c] = 0;
  if ((s1 & 0xf0) == 0) {
    s.Audctl[c] = ReadBounded(record, kAudctl);
  } else if (s1 & 0x80) {
    s.Audctl[c] = ReadBounded(record, kAlternateAudctl);
  } else {
    s.Audctl[c] = 0;
  }
  switch (s1 & 0x70) {
    case 0x00:
      return true;
    case 0x10:
      s.ChannelFreq[c] = p;
      break;
    case 0x20:
      s.ChannelFreq[c] = U8(s.ChannelFreq[c] + p);
      break;
    case 0x30:
      s.ActualTune[c] = NoteIndex(s, c);
      s.ChannelFreq[c] = U8(FreqTable[s.ActualTune[c]] + p);
      break;
    case 0x40:
      s.ChannelFreq[c] = U8(DrawSongRandom(*s.Random) & p);
      break;
    case 0x50:
      s.ActualTune[c] = p;
      s.ChannelFreq[c] = FreqTable[p];
      break;
    case 0x60:
      s.ChannelFreq[c] = U8(s.ChannelFreq[c] + FreqTable[p]);
      break;
    default:  // 0x70
      s.ActualTune[c] = U8(s.InstrTune[c] + s.FreqTableToUse[c] + p + s.ChannelTranspose[c]);
      s.ChannelFreq[c] = FreqTable[s.ActualTune[c]];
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

void SustainStep(TmcState& s, int c, const BoundedBytes& record) {
  s.Audctl[c] = ReadBounded(record, kAudctl);
  s.InstrCounter[c] = kTmcEnvelopeSteps - 1;
  Decay(s.PriToVolumeDec[c], ReadBounded(record, kPrimaryDecay), s.PriVolume[c]);
  Decay(s.SecToVolumeDec[c], ReadBounded(record, kSecondaryDecay), s.SecVolume[c]);
}

void MoveTransposeIndex(TmcState& s, int c, uint8_t control) {
  ++s.ToTranspose[c];
  if (s.ToTranspose[c] <= (control & 0x0f)) return;
  s.ToTranspose[c] = 0;
  const int last = (control >> 4) & 7;
  if (control & 0x80) {
    if (--s.TransposeNum[c] < 0) s.TransposeNum[c] = last;
  } else {
    if (++s.TransposeNum[c] > last) s.TransposeNum[c] = 0;
  }
}

// The accumulator steps by one towards the parameter's sign; on meeting the parameter the
// parameter flips to its complement, so the accumulator swings between q and NOT q.
void Swing(uint8_t& h, uint8_t& q) {
  h = S8(q) >= 0 ? U8(h + 1) : U8(h - 1);
  if (h == q) q = U8(~q);
}

// Applies the effect on working copies of the committed accumulator and parameter, which are
// committed only once every EffectTempo + 1 effect calls.
void RunEffect(TmcState& s, int c, const BoundedBytes& record) {
  uint8_t h = s.EffectHelper2[c];
  uint8_t q = s.EffectParam[c];
  switch (ReadBounded(record, kEffect) & 0x70) {
    case 0x10:
      if ((h & 1) == 0) {
        s.EffectHelper1[c] = 0;
      } else if ((h & 2) == 0) {
        s.EffectHelper1[c] = q;
        s.ChannelFreq[c] = U8(s.ChannelFreq[c] + q);
      } else {
        s.EffectHelper1[c] = U8(-q);
        s.ChannelFreq[c] = U8(s.ChannelFreq[c] - q);
      }
      h = U8(h + 1);
      break;
    case 0x20:
      Swing(h, q);
      s.EffectHelper1[c] = h;
      s.ChannelFreq[c] = U8(s.ChannelFreq[c] + h);
      break;
    case 0x30:
      Swing(h, q);
      s.ActualTune[c] = U8(s.ActualTune[c] + h);
      s.ChannelFreq[c] = FreqTable[s.ActualTune[c]];
      break;
    case 0x40:
      s.EffectHelper1[c] = h;
      s.ChannelFreq[c] = U8(s.ChannelFreq[c] + h);
      h = U8(h + q);
      break;
    case 0x50:
      s.ActualTune[c] = U8(s.ActualTune[c] - h);
      s.ChannelFreq[c] = FreqTable[s.ActualTune[c]];
      h = U8(h + q);
      break;
    case 0x60:
      s.ChannelFreq[c] = U8(s.ChannelFreq[c] - q);
      s.EffectHelper1[c] = U8(-q);
      break;
    case 0x70:
      if (s.EffectToTempo[c] == 0) {
        if (S8(q) < 0) {
          if (s.SecVolume[c] != 0 && s.PriVolume[c] != 15) ++s.PriVolume[c];
        } else {
          if (s.PriVolume[c] != 0 && s.SecVolume[c] != 15) ++s.SecVolume[c];
        }
      }
      break;
    default:  // 0x00: no effect
      break;
  }
  if (s.EffectToTempo[c] == 0) {
    s.EffectHelper2[c] = h;
    s.EffectParam[c] = q;
    s.EffectToTempo[c] = s.EffectTempo[c];
  } else {
    --s.EffectToTempo[c];
  }
}

void EffectCall(TmcState& s, int c, const BoundedBytes& record) {
  // MoveTransposeIndex keeps the index within the eight entries of the transpose table.
  KELMAR_ASSERT(s.TransposeNum[c] >= 0 && s.TransposeNum[c] < 8);
  const uint8_t offset = ReadBounded(record, kTransposeTable + s.TransposeNum[c]);
  s.ActualTune[c] = U8(NoteIndex(s, c) + offset);
  s.ChannelFreq[c] = FreqTable[s.ActualTune[c]];
  MoveTransposeIndex(s, c, ReadBounded(record, kTransposeControl));
  if (s.DelayToEffect[c] != 0) {
    --s.DelayToEffect[c];
    return;
  }
  RunEffect(s, c, record);
}

// Channels 0, 1, 4 and 5 clock the high-pass filter of channels 2, 3, 6 and 7; with their
// AUDCTL filter bit set they tune the filtering channel, whose own step ran earlier in the call.
void TuneFilteringChannel(TmcState& s, int c, const BoundedBytes& record) {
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
  if ((s.Audctl[c] & bit) == 0) return;
  const int f = c + 2;
  s.ActualTune[f] = U8(ReadBounded(record, kFilterDetune) + s.ActualTune[c]);
  s.ChannelFreq[f] = U8(FreqTable[s.ActualTune[f]] + s.EffectHelper1[c] + 1);
}

}  // namespace

uint8_t tmc_TuneToFreq(uint8_t index) {
  return FreqTable[index];
}

void tmc_ChangeInstrument(TmcState& s, uint8_t channel, uint8_t instrument) {
  s.InstrNum[channel & 7] = instrument & 0x3f;
}

void tmc_PlayInstrument(TmcState& s, uint8_t channel, uint8_t note, uint8_t transposition) {
  const int c = channel & 7;
  const BoundedBytes& record = SelectedRecord(s, c);
  const uint8_t table_and_tempo = ReadBounded(record, kTableAndEffectTempo);
  const uint8_t effect = ReadBounded(record, kEffect);
  s.InstrTune[c] = note & 0x3f;
  s.InstrCounter[c] = 0;
  s.PriToVolumeDec[c] = 0;
  s.SecToVolumeDec[c] = 0;
  s.ToTranspose[c] = 0;
  s.TransposeNum[c] = 0;
  s.ChannelTranspose[c] = transposition;
  s.FreqTableToUse[c] = table_and_tempo & 0xc0;
  s.ActualTune[c] = NoteIndex(s, c);
  s.ChannelFreq[c] = FreqTable[s.ActualTune[c]];
  s.PriVolume[c] = 0;
  s.SecVolume[c] = 0;
  s.ChannelPlays[c] = 1;
  s.DelayToEffect[c] = ReadBounded(record, kEffectDelay);
  s.EffectHelper1[c] = 0;
  s.EffectHelper2[c] = 0;
  s.EffectParam[c] = (effect & 0x80) ? U8(-(effect & 0x0f)) : U8(effect & 0x0f);
  s.EffectTempo[c] = table_and_tempo & 0x3f;
  s.EffectToTempo[c] = s.EffectTempo[c];
}

void ResetInstrumentState(TmcState& s) {
  for (int c = 0; c < kTmcChannels; ++c) {
    s.ChannelFreq[c] = s.ChannelDist[c] = s.PriVolume[c] = s.SecVolume[c] = 0;
    s.Audctl[c] = s.ActualTune[c] = s.InstrTune[c] = s.ChannelTranspose[c] = 0;
    s.FreqTableToUse[c] = s.ChannelPlays[c] = 0;
    s.InstrCounter[c] = s.PriToVolumeDec[c] = s.SecToVolumeDec[c] = 0;
    s.ToTranspose[c] = s.TransposeNum[c] = 0;
    s.DelayToEffect[c] = s.EffectHelper1[c] = s.EffectHelper2[c] = 0;
    s.EffectParam[c] = s.EffectTempo[c] = s.EffectToTempo[c] = 0;
  }
}

void InstrumentStep(TmcState& s, int c) {
  if (s.ChannelPlays[c] == 0) {
    s.ActualTune[c] = s.ChannelFreq[c] = s.ChannelDist[c] = 0;
    s.PriVolume[c] = s.SecVolume[c] = s.Audctl[c] = 0;
    return;
  }
  const BoundedBytes& record = SelectedRecord(s, c);
  bool effect_call = true;
  if (s.InstrCounter[c] < kTmcEnvelopeSteps) {
    effect_call = EnvelopeStep(s, c, record);
  } else {
    SustainStep(s, c, record);
  }
  if (effect_call) EffectCall(s, c, record);
  TuneFilteringChannel(s, c, record);
  ++s.InstrCounter[c];
}
