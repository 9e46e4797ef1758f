// MPT instruments: a 16-step envelope with per-step commands, then a slow volume decrease;
// a four-entry note-offset table; eight pitch effects after a delay; the instrument's AUDCTL
// bits with the filtering channel and the joined divider on channel 1.
#include "kelmar_assert.h"
#include "mpt_state.h"

namespace {

constexpr int32_t kEnvelopeSteps = 16;
constexpr uint32_t kHeldEnvelopeStep = 0x1E;  // step 15's first byte, held after the envelope
constexpr int32_t kInstrPosLimit = 0x40000000;
constexpr uint8_t kJoinedPair = 0x10;  // channel 1's AUDCTL bit: channels 0 and 1 joined

const uint8_t* FreqTableOf(const MptState& s, const BoundedBytes& instrument) {
  return s.MPTFreqTable[(ReadBounded(instrument, kMPTInstrControl) >> 4) & 3];
}

// The envelope: frames 0 to 15 take the volume of their own step; after it the sound holds step
// 15 and its volume falls by 1 every volume-decrease-speed frames, down to 0. Returns the first
// byte of the step that sounds, whose high nibble is the distortion.
uint8_t EnvelopeStep(MptState& s, int c, const BoundedBytes& record, int32_t frame) {
  if (frame < kEnvelopeSteps) {
    const uint8_t step = ReadBounded(record, 2u * static_cast<uint32_t>(frame));
    s.MPTChannelInstrVolume[c] = step & 0x0F;
    return step;
  }
  const uint8_t decrease_speed = ReadBounded(record, kMPTInstrDecVolSpeed);
  if (decrease_speed != 0 && s.MPTChannelInstrVolume[c] != 0 &&
      --s.MPTChannelDecVolCounter[c] == 0) {
    s.MPTChannelDecVolCounter[c] = decrease_speed;
    --s.MPTChannelInstrVolume[c];
  }
  return ReadBounded(record, kHeldEnvelopeStep);
}

// AUDC: the step's distortion, and the main volume lowered by what the envelope volume lacks
// of 15, at least 0.
uint8_t ChannelAUDC(const MptState& s, int c, uint8_t envelope_step) {
  int volume = s.MPTChannelMainVolume[c] + s.MPTChannelInstrVolume[c] - 15;
  if (volume < 0) volume = 0;
  return U8((envelope_step & 0xF0) + volume);
}

struct StepCommand {
  uint8_t number;  // 0: none, the frame plays the note
  uint8_t param;
};

// The command of an envelope step: its second byte names the command and which of the eight
// parameters it takes. Frames after the envelope have none.
StepCommand CommandOf(const BoundedBytes& record, int32_t frame) {
  if (frame >= kEnvelopeSteps) return {0, 0};
  const uint8_t command_byte = ReadBounded(record, 2u * static_cast<uint32_t>(frame) + 1);
  const uint8_t number = command_byte & 0x0F;
  if (number == 0) return {0, 0};
  return {number, ReadBounded(record, kMPTInstrParams + (command_byte >> 5))};
}

// The command's divider and AUDCTL request for this frame; with no command, the divider is left
// for the note and the request for the instrument.
void ApplyCommand(MptState& s, int c, StepCommand command, const uint8_t* freq_table) {
  uint8_t& divider = s.MPTChannelInstrFreq[c];
  uint8_t& audctl = s.MPTChannelAUDCTL[c];
  audctl = 0;
  switch (command.number) {
    case 1:
      divider = command.param;
      break;
    case 2:
      divider = U8(divider + command.param);  // on the previous frame's divider
      break;
    case 3:
      divider = freq_table[(s.MPTChannelInstrNote[c] + command.param) & 0x3F];
      break;
    case 4:
      divider = command.param;
      if (c == 0) audctl = 0x40;  // channel 0 on the machine clock
      if (c == 2) audctl = 0x20;  // channel 2 on the machine clock
      break;
    case 5:
      divider = command.param;
      audctl = 0x80;
      break;
    case 6:
      divider = command.param;
      audctl = 0x01;  // 15 kHz base clock
      break;
    case 7:
      divider = U8(command.param & (DrawSongRandom(*s.Random) % 255));
      break;
    default:  // 0: the note below; 8 to 15 hold the previous frame's divider
      break;
  }
}

// Effects 6 and 7: the offset swings between +param and -(param + 1); param flips its bits at
// each turn.
void Swing(uint8_t& offset, uint8_t& param) {
  offset = (param & 0x80) != 0 ? U8(offset - 1) : U8(offset + 1);
  if (param == offset) param = U8(~param);
}

// The channel's pitch effect on the divider or the note, with the effect's offset and parameter
// carried from frame to frame. Returns the note as the effect leaves it.
uint8_t RunEffect(MptState& s, int c, uint8_t note, const uint8_t* freq_table) {
  uint8_t& divider = s.MPTChannelInstrFreq[c];
  uint8_t offset = s.MPTEffectHelper2[c];
  uint8_t param = s.MPTChannelEffectParam[c];
  KELMAR_ASSERT(s.MPTChannelEffect[c] < 8);  // mpt_SetInstr keeps three bits
  switch (s.MPTChannelEffect[c]) {
    case 0:  // vibrato: 0, +param, 0, -param, ...
      if ((offset & 1) != 0) {
        divider = (offset & 2) == 0 ? U8(divider + param) : U8(divider - param);
      }
      offset = U8(offset + 1);
      break;
    case 1:
      divider = U8(divider - param);
      break;
    case 2:  // the divider rises by one more every frame
      offset = U8(offset + 1);
      divider = U8(divider + offset);
      break;
    case 3:  // the note rises by one more every frame
      offset = U8(offset + 1);
      note = U8(note + offset);
      divider = freq_table[note & 0x3F];
      break;
    case 4:  // the divider falls
      offset = U8(offset - 1);
      divider = U8(divider + offset);
      break;
    case 5:  // the note falls
      offset = U8(offset - 1);
      note = U8(note + offset);
      divider = freq_table[note & 0x3F];
      break;
    case 6:
      Swing(offset, param);
      divider = U8(divider + offset);
      break;
    default:  // 7
      Swing(offset, param);
      note = U8(note + offset);
      divider = freq_table[note & 0x3F];
      break;
  }
  s.MPTEffectHelper2[c] = offset;
  s.MPTChannelEffectParam[c] = param;
  return note;
}

// Channels 0 and 1 with their filter bit set tune their filtering channel, 2 or 3, whose own
// step ran earlier in the frame: the note plus the first command parameter, divider plus 1.
void TuneFilteringChannel(MptState& s, int c, const BoundedBytes& record, uint8_t note,
                          const uint8_t* freq_table) {
  if ((MPTTableAUDCTLFiltered[c] & s.MPTChannelAUDCTL[c]) == 0) return;
  KELMAR_ASSERT(c < 2);  // only channels 0 and 1 have a filter bit
  s.MPTAUDF[c + 2] = U8(freq_table[(ReadBounded(record, kMPTInstrParams) + note) & 0x3F] + 1);
}

// A frame without command: the note with the next entry of the note-offset table, the effect
// once its delay has passed, and the instrument's AUDCTL bits with the filter. Returns the note
// as the effect leaves it.
uint8_t PlayNote(MptState& s, int c, const BoundedBytes& record, const uint8_t* freq_table) {
  const uint8_t note_offset =
      ReadBounded(record, kMPTInstrNoteOffsets + s.MPTChannelTransposeNumber[c]);
  uint8_t note = U8(s.MPTChannelInstrNote[c] + note_offset);
  s.MPTChannelInstrFreq[c] = freq_table[note & 0x3F];
  s.MPTChannelTransposeNumber[c] = U8((s.MPTChannelTransposeNumber[c] + 1) & 3);
  if (s.MPTEffectDelay[c] != 0) {
    --s.MPTEffectDelay[c];
  } else {
    note = RunEffect(s, c, note, freq_table);
  }
  s.MPTChannelAUDCTL[c] = ReadBounded(record, kMPTInstrAUDCTL);
  TuneFilteringChannel(s, c, record, note, freq_table);
  return note;
}

}  // namespace

void mpt_SetInstr(MptState& s, uint8_t channel, uint8_t instrument, uint8_t note, uint8_t volume) {
  const uint8_t c = channel & 3;
  const BoundedBytes& record =
      instrument < 32 ? s.MPTInstrument[instrument] : MPTEmptyInstrumentRun;
  s.MPTChannelMainVolume[c] = volume & 0x0F;
  s.MPTChannelInstrPointer[c] = &record;
  s.MPTChannelInstrPos[c] = 0;
  s.MPTChannelInstrNote[c] = note & 0x3F;
  s.MPTChannelInstrFreq[c] = FreqTableOf(s, record)[note & 0x3F];
  s.MPTChannelInstrVolume[c] = 0;
  s.MPTChannelDecVolCounter[c] = ReadBounded(record, kMPTInstrDecVolSpeed);
  s.MPTChannelTransposeNumber[c] = 0;
  s.MPTEffectDelay[c] = U8((ReadBounded(record, kMPTInstrControl) & 7) * 4);
  const uint8_t effect = ReadBounded(record, kMPTInstrEffect);
  s.MPTChannelEffect[c] = (effect >> 4) & 7;
  s.MPTChannelEffectParam[c] = effect & 0x0F;
  s.MPTEffectHelper2[c] = 0;
}

void mpt_PlayInstr(MptState& s, uint8_t channel) {
  const int c = channel & 3;
  const BoundedBytes& record = *s.MPTChannelInstrPointer[c];
  const int32_t frame = s.MPTChannelInstrPos[c];  // frames since the note started
  const uint8_t* freq_table = FreqTableOf(s, record);
  s.MPTAUDC[c] = ChannelAUDC(s, c, EnvelopeStep(s, c, record, frame));
  const StepCommand command = CommandOf(record, frame);
  ApplyCommand(s, c, command, freq_table);
  // A frame with a command plays no note and never asks for the join, so note 0 stays unused.
  const uint8_t note = command.number == 0 ? PlayNote(s, c, record, freq_table) : 0;
  s.MPTAUDF[c] = s.MPTChannelInstrFreq[c];
  if (c == 1) s.MPTJoinNote = (s.MPTChannelAUDCTL[1] & kJoinedPair) != 0 ? U8(note & 0x3F) : 0;
  if (frame < kInstrPosLimit) s.MPTChannelInstrPos[c] = frame + 1;
}
