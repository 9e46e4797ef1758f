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
// Two fields share this byte: bits 6 and 7 choose a 64-entry page of TMCFreqTable, and bits 0 to 5
// hold the effect tempo. 0x85 means page 0x80 and tempo 5.
constexpr int kTableAndEffectTempo = 0x4e;
constexpr int kTransposeControl = 0x4f;

// A channel that has selected no instrument since the reset plays TMCEmptyInstrument.
const BoundedBytes& SelectedRecord(const TmcState& s, int c) {
  // tmc_Reset stores 255 here, which the range test below catches.
  const int instrument = s.TMCInstrNum[c];
  if (instrument < 0 || instrument >= kTmcInstruments) return TMCEmptyInstrumentRun;
  return s.TMCInstrument[instrument];
}

// The sum wraps at 256, which keeps it inside TMCFreqTable and lets a transposition of 0xff lower
// the note by one. It can also cross into the next page: note 0x3f, page 0x40 and transposition 2
// give 0x81.
uint8_t NoteIndex(const TmcState& s, int c) {
  return U8(s.TMCInstrTune[c] + s.TMCFreqTableToUse[c] + s.TMCChannelTranspose[c]);
}

// One of the 21 envelope steps; returns whether the call is an effect call (command 0).
bool EnvelopeStep(TmcState& s, int c, const BoundedBytes& record) {
  // Steps take three bytes each, so step 20 ends at byte 62, right before the transpose table.
  const int at = 3 * s.TMCInstrCounter[c];
  const uint8_t s0 = ReadBounded(record, at);
  const uint8_t s1 = ReadBounded(record, at + 1);
  const uint8_t p = ReadBounded(record, at + 2);
  s.TMCPriVolume[c] = s0 & 0x0f;
  s.TMCSecVolume[c] = s1 & 0x0f;
  s.TMCChannelDist[c] = s0 & 0xf0;
  // Commands other than 0 run no effect, so an earlier effect's offset must not reach
  // TuneFilteringChannel.
  s.TMCEffectHelper1[c] = 0;
  // The high nibble of s1 chooses AUDCTL: 0 takes the main value, bit 7 the alternate, and 1 to 7
  // give 0. So 0x80 is command 0 with the alternate value.
  if ((s1 & 0xf0) == 0) {
    s.TMCAudctl[c] = ReadBounded(record, kAudctl);
  } else if (s1 & 0x80) {
    s.TMCAudctl[c] = ReadBounded(record, kAlternateAudctl);
  } else {
    s.TMCAudctl[c] = 0;
  }
  switch (s1 & 0x70) {
    case 0x00:
      return true;
    case 0x10:
      s.TMCChannelFreq[c] = p;
      break;
    case 0x20:
      s.TMCChannelFreq[c] = U8(s.TMCChannelFreq[c] + p);
      break;
    case 0x30:
      s.TMCActualTune[c] = NoteIndex(s, c);
      s.TMCChannelFreq[c] = U8(TMCFreqTable[s.TMCActualTune[c]] + p);
      break;
    case 0x40:
      // p is a mask here: 0x0f keeps the result within 0 to 15.
      s.TMCChannelFreq[c] = U8(DrawSongRandom(*s.Random) & p);
      break;
    case 0x50:
      s.TMCActualTune[c] = p;
      s.TMCChannelFreq[c] = TMCFreqTable[p];
      break;
    case 0x60:
      s.TMCChannelFreq[c] = U8(s.TMCChannelFreq[c] + TMCFreqTable[p]);
      break;
    default:  // 0x70
      // p moves the index into the table, whereas command 0x30 adds it to the value read from the
      // table.
      s.TMCActualTune[c] =
          U8(s.TMCInstrTune[c] + s.TMCFreqTableToUse[c] + p + s.TMCChannelTranspose[c]);
      s.TMCChannelFreq[c] = TMCFreqTable[s.TMCActualTune[c]];
      break;
  }
  return false;
}

// Counts a sustain call towards the next decrement; the count must meet the period exactly.
void Decay(int& count, uint8_t period, uint8_t& volume) {
  if (period == 0) return;
  ++count;
  // With a period of 3 the volume drops on the third, sixth and ninth sustain calls, and it stops
  // at 0.
  if (count == period) {
    count = 0;
    if (volume != 0) --volume;
  }
}

void SustainStep(TmcState& s, int c, const BoundedBytes& record) {
  s.TMCAudctl[c] = ReadBounded(record, kAudctl);
  // TMCInstrumentStep adds one after this, so the counter returns to 21 and the channel stays in
  // the sustain phase until a note start or a reset.
  s.TMCInstrCounter[c] = kTmcEnvelopeSteps - 1;
  Decay(s.TMCPriToVolumeDec[c], ReadBounded(record, kPrimaryDecay), s.TMCPriVolume[c]);
  Decay(s.TMCSecToVolumeDec[c], ReadBounded(record, kSecondaryDecay), s.TMCSecVolume[c]);
}

// Each entry lasts one call more than the low nibble, and bits 4 to 6 give the last index. Control
// 0x32 holds an entry for three calls and runs 0, 1, 2, 3, 0; 0xb2 runs 0, 3, 2, 1, 0.
void MoveTransposeIndex(TmcState& s, int c, uint8_t control) {
  ++s.TMCToTranspose[c];
  if (s.TMCToTranspose[c] <= (control & 0x0f)) return;
  s.TMCToTranspose[c] = 0;
  const int last = (control >> 4) & 7;
  if (control & 0x80) {
    if (--s.TMCTransposeNum[c] < 0) s.TMCTransposeNum[c] = last;
  } else {
    if (++s.TMCTransposeNum[c] > last) s.TMCTransposeNum[c] = 0;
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
  // Calls between commits start again from the same h and q, so an offset is repeated: with a
  // tempo of 2 it lasts three calls.
  uint8_t h = s.TMCEffectHelper2[c];
  uint8_t q = s.TMCEffectParam[c];
  switch (ReadBounded(record, kEffect) & 0x70) {
    case 0x10:
      // Bits 0 and 1 of h step through the offsets 0, +q, 0, -q.
      if ((h & 1) == 0) {
        s.TMCEffectHelper1[c] = 0;
      } else if ((h & 2) == 0) {
        s.TMCEffectHelper1[c] = q;
        s.TMCChannelFreq[c] = U8(s.TMCChannelFreq[c] + q);
      } else {
        s.TMCEffectHelper1[c] = U8(-q);
        s.TMCChannelFreq[c] = U8(s.TMCChannelFreq[c] - q);
      }
      h = U8(h + 1);
      break;
    case 0x20:
      Swing(h, q);
      s.TMCEffectHelper1[c] = h;
      s.TMCChannelFreq[c] = U8(s.TMCChannelFreq[c] + h);
      break;
    case 0x30:
      Swing(h, q);
      s.TMCActualTune[c] = U8(s.TMCActualTune[c] + h);
      s.TMCChannelFreq[c] = TMCFreqTable[s.TMCActualTune[c]];
      break;
    case 0x40:
      s.TMCEffectHelper1[c] = h;
      s.TMCChannelFreq[c] = U8(s.TMCChannelFreq[c] + h);
      // h is applied before it grows, so the committed offsets run 0, q, 2q.
      h = U8(h + q);
      break;
    case 0x50:
      s.TMCActualTune[c] = U8(s.TMCActualTune[c] - h);
      s.TMCChannelFreq[c] = TMCFreqTable[s.TMCActualTune[c]];
      h = U8(h + q);
      break;
    case 0x60:
      s.TMCChannelFreq[c] = U8(s.TMCChannelFreq[c] - q);
      s.TMCEffectHelper1[c] = U8(-q);
      break;
    case 0x70:
      // This case changes the volumes directly, not h or q, so it acts only on the commit call to
      // keep to the effect tempo.
      if (s.TMCEffectToTempo[c] == 0) {
        if (S8(q) < 0) {
          if (s.TMCSecVolume[c] != 0 && s.TMCPriVolume[c] != 15) ++s.TMCPriVolume[c];
        } else {
          if (s.TMCPriVolume[c] != 0 && s.TMCSecVolume[c] != 15) ++s.TMCSecVolume[c];
        }
      }
      break;
    default:  // 0x00: no effect
      break;
  }
  if (s.TMCEffectToTempo[c] == 0) {
    s.TMCEffectHelper2[c] = h;
    s.TMCEffectParam[c] = q;
    s.TMCEffectToTempo[c] = s.TMCEffectTempo[c];
  } else {
    --s.TMCEffectToTempo[c];
  }
}

// Each call sets the tune and frequency afresh from the note, so RunEffect's offsets do not pile
// up from call to call. The transpose table moves on during the delay too; a delay of 3 puts the
// first effect on the fourth effect call.
void EffectCall(TmcState& s, int c, const BoundedBytes& record) {
  // MoveTransposeIndex keeps the index within the eight entries of the transpose table.
  KELMAR_ASSERT(s.TMCTransposeNum[c] >= 0 && s.TMCTransposeNum[c] < 8);
  const uint8_t offset = ReadBounded(record, kTransposeTable + s.TMCTransposeNum[c]);
  s.TMCActualTune[c] = U8(NoteIndex(s, c) + offset);
  s.TMCChannelFreq[c] = TMCFreqTable[s.TMCActualTune[c]];
  MoveTransposeIndex(s, c, ReadBounded(record, kTransposeControl));
  if (s.TMCDelayToEffect[c] != 0) {
    --s.TMCDelayToEffect[c];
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
  if ((s.TMCAudctl[c] & bit) == 0) return;
  const int f = c + 2;
  s.TMCActualTune[f] = U8(ReadBounded(record, kFilterDetune) + s.TMCActualTune[c]);
  // The offset is two's complement, so the wrapping sum can go down: 0xfe with the added 1 lowers
  // the value by 1.
  s.TMCChannelFreq[f] = U8(TMCFreqTable[s.TMCActualTune[f]] + s.TMCEffectHelper1[c] + 1);
}

}  // namespace

uint8_t tmc_TuneToFreq(uint8_t index) {
  return TMCFreqTable[index];
}

// The new record counts from the next step, but the effect delay, tempo and parameter stay those
// copied at the last note start.
void tmc_ChangeInstrument(TmcState& s, uint8_t channel, uint8_t instrument) {
  s.TMCInstrNum[channel & 7] = instrument & 0x3f;
}

void tmc_PlayInstrument(TmcState& s, uint8_t channel, uint8_t note, uint8_t transposition) {
  const int c = channel & 7;
  const BoundedBytes& record = SelectedRecord(s, c);
  const uint8_t table_and_tempo = ReadBounded(record, kTableAndEffectTempo);
  const uint8_t effect = ReadBounded(record, kEffect);
  s.TMCInstrTune[c] = note & 0x3f;
  s.TMCInstrCounter[c] = 0;
  s.TMCPriToVolumeDec[c] = 0;
  s.TMCSecToVolumeDec[c] = 0;
  s.TMCToTranspose[c] = 0;
  s.TMCTransposeNum[c] = 0;
  s.TMCChannelTranspose[c] = transposition;
  s.TMCFreqTableToUse[c] = table_and_tempo & 0xc0;
  // NoteIndex reads the note, transposition and page, so all three must be set before this line.
  s.TMCActualTune[c] = NoteIndex(s, c);
  s.TMCChannelFreq[c] = TMCFreqTable[s.TMCActualTune[c]];
  s.TMCPriVolume[c] = 0;
  s.TMCSecVolume[c] = 0;
  s.TMCChannelPlays[c] = 1;
  s.TMCDelayToEffect[c] = ReadBounded(record, kEffectDelay);
  s.TMCEffectHelper1[c] = 0;
  s.TMCEffectHelper2[c] = 0;
  // Bit 7 is the sign and the low nibble the size: 0x93 gives -3, held as 0xfd.
  s.TMCEffectParam[c] = (effect & 0x80) ? U8(-(effect & 0x0f)) : U8(effect & 0x0f);
  s.TMCEffectTempo[c] = table_and_tempo & 0x3f;
  s.TMCEffectToTempo[c] = s.TMCEffectTempo[c];
}

void TMCResetInstrumentState(TmcState& s) {
  for (int c = 0; c < kTmcChannels; ++c) {
    s.TMCChannelFreq[c] = s.TMCChannelDist[c] = s.TMCPriVolume[c] = s.TMCSecVolume[c] = 0;
    s.TMCAudctl[c] = s.TMCActualTune[c] = s.TMCInstrTune[c] = s.TMCChannelTranspose[c] = 0;
    s.TMCFreqTableToUse[c] = s.TMCChannelPlays[c] = 0;
    s.TMCInstrCounter[c] = s.TMCPriToVolumeDec[c] = s.TMCSecToVolumeDec[c] = 0;
    s.TMCToTranspose[c] = s.TMCTransposeNum[c] = 0;
    s.TMCDelayToEffect[c] = s.TMCEffectHelper1[c] = s.TMCEffectHelper2[c] = 0;
    s.TMCEffectParam[c] = s.TMCEffectTempo[c] = s.TMCEffectToTempo[c] = 0;
  }
}

// The order matters: the envelope or sustain step sets volumes and AUDCTL, the effect then adjusts
// them and the pitch, and the filter tuning reads the finished tune, offset and AUDCTL bits.
void TMCInstrumentStep(TmcState& s, int c) {
  if (s.TMCChannelPlays[c] == 0) {
    s.TMCActualTune[c] = s.TMCChannelFreq[c] = s.TMCChannelDist[c] = 0;
    s.TMCPriVolume[c] = s.TMCSecVolume[c] = s.TMCAudctl[c] = 0;
    return;
  }
  const BoundedBytes& record = SelectedRecord(s, c);
  bool effect_call = true;
  if (s.TMCInstrCounter[c] < kTmcEnvelopeSteps) {
    effect_call = EnvelopeStep(s, c, record);
  } else {
    SustainStep(s, c, record);
  }
  if (effect_call) EffectCall(s, c, record);
  TuneFilteringChannel(s, c, record);
  ++s.TMCInstrCounter[c];
}
