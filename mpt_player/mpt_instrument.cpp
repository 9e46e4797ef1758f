// MPT instruments: a 16-step envelope with per-step commands, then a slow volume decrease;
// a four-entry note-offset table; eight pitch effects after a delay; the instrument's AUDCTL
// bits with the filtering channel and the joined divider on channel 1.
#include <cstdlib>

#include "kelmar_assert.h"
#include "mpt_state.h"

const BoundedBytes* MPTChannelInstrPointer[4];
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

constexpr int32_t kEnvelopeSteps = 16;
constexpr uint32_t kHeldEnvelopeStep = 0x1E;  // step 15's first byte, held after the envelope
constexpr int32_t kInstrPosLimit = 0x40000000;
constexpr uint8_t kJoinedPair = 0x10;  // channel 1's AUDCTL bit: channels 0 and 1 joined

const uint8_t* FreqTableOf(const BoundedBytes& instrument) {
  return MPTFreqTable[(ReadBounded(instrument, kMPTInstrControl) >> 4) & 3];
}

// The envelope: frames 0 to 15 take the volume of their own step; after it the sound holds step
// 15 and its volume falls by 1 every volume-decrease-speed frames, down to 0. Returns the first
// byte of the step that sounds, whose high nibble is the distortion.
uint8_t EnvelopeStep(int c, const BoundedBytes& record, int32_t frame) {
  if (frame < kEnvelopeSteps) {
    const uint8_t step = ReadBounded(record, 2u * static_cast<uint32_t>(frame));
    MPTChannelInstrVolume[c] = step & 0x0F;
    return step;
  }
  const uint8_t decrease_speed = ReadBounded(record, kMPTInstrDecVolSpeed);
  if (decrease_speed != 0 && MPTChannelInstrVolume[c] != 0 && --MPTChannelDecVolCounter[c] == 0) {
    MPTChannelDecVolCounter[c] = decrease_speed;
    --MPTChannelInstrVolume[c];
  }
  return ReadBounded(record, kHeldEnvelopeStep);
}

// AUDC: the step's distortion, and the main volume lowered by what the envelope volume lacks
// of 15, at least 0.
uint8_t ChannelAUDC(int c, uint8_t envelope_step) {
  int volume = MPTChannelMainVolume[c] + MPTChannelInstrVolume[c] - 15;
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
void ApplyCommand(int c, StepCommand command, const uint8_t* freq_table) {
  uint8_t& divider = MPTChannelInstrFreq[c];
  uint8_t& audctl = MPTChannelAUDCTL[c];
  audctl = 0;
  switch (command.number) {
    case 1:
      divider = command.param;
      break;
    case 2:
      divider = U8(divider + command.param);  // on the previous frame's divider
      break;
    case 3:
      divider = freq_table[(MPTChannelInstrNote[c] + command.param) & 0x3F];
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
      divider = U8(command.param & (std::rand() % 255));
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
uint8_t RunEffect(int c, uint8_t note, const uint8_t* freq_table) {
  uint8_t& divider = MPTChannelInstrFreq[c];
  uint8_t offset = MPTEffectHelper2[c];
  uint8_t param = MPTChannelEffectParam[c];
  KELMAR_ASSERT(MPTChannelEffect[c] < 8);  // mpt_SetInstr keeps three bits
  switch (MPTChannelEffect[c]) {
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
  MPTEffectHelper2[c] = offset;
  MPTChannelEffectParam[c] = param;
  return note;
}

// Channels 0 and 1 with their filter bit set tune their filtering channel, 2 or 3, whose own
// step ran earlier in the frame: the note plus the first command parameter, divider plus 1.
void TuneFilteringChannel(int c, const BoundedBytes& record, uint8_t note,
                          const uint8_t* freq_table) {
  if ((MPTTableAUDCTLFiltered[c] & MPTChannelAUDCTL[c]) == 0) return;
  KELMAR_ASSERT(c < 2);  // only channels 0 and 1 have a filter bit
  MPTAUDF[c + 2] = U8(freq_table[(ReadBounded(record, kMPTInstrParams) + note) & 0x3F] + 1);
}

// A frame without command: the note with the next entry of the note-offset table, the effect
// once its delay has passed, and the instrument's AUDCTL bits with the filter. Returns the note
// as the effect leaves it.
uint8_t PlayNote(int c, const BoundedBytes& record, const uint8_t* freq_table) {
  const uint8_t note_offset =
      ReadBounded(record, kMPTInstrNoteOffsets + MPTChannelTrasposeNumber[c]);
  uint8_t note = U8(MPTChannelInstrNote[c] + note_offset);
  MPTChannelInstrFreq[c] = freq_table[note & 0x3F];
  MPTChannelTrasposeNumber[c] = U8((MPTChannelTrasposeNumber[c] + 1) & 3);
  if (MPTEffectDelay[c] != 0) {
    --MPTEffectDelay[c];
  } else {
    note = RunEffect(c, note, freq_table);
  }
  MPTChannelAUDCTL[c] = ReadBounded(record, kMPTInstrAUDCTL);
  TuneFilteringChannel(c, record, note, freq_table);
  return note;
}

}  // namespace

void mpt_SetInstr(uint8_t channel, uint8_t instrument, uint8_t note, uint8_t volume) {
  const uint8_t c = channel & 3;
  const BoundedBytes& record = instrument < 32 ? MPTInstrument[instrument] : MPTEmptyInstrumentRun;
  MPTChannelMainVolume[c] = volume & 0x0F;
  MPTChannelInstrPointer[c] = &record;
  MPTChannelInstrPos[c] = 0;
  MPTChannelInstrNote[c] = note & 0x3F;
  MPTChannelInstrFreq[c] = FreqTableOf(record)[note & 0x3F];
  MPTChannelInstrVolume[c] = 0;
  MPTChannelDecVolCounter[c] = ReadBounded(record, kMPTInstrDecVolSpeed);
  MPTChannelTrasposeNumber[c] = 0;
  MPTEffectDelay[c] = U8((ReadBounded(record, kMPTInstrControl) & 7) * 4);
  const uint8_t effect = ReadBounded(record, kMPTInstrEffect);
  MPTChannelEffect[c] = (effect >> 4) & 7;
  MPTChannelEffectParam[c] = effect & 0x0F;
  MPTEffectHelper2[c] = 0;
}

void mpt_PlayInstr(uint8_t channel) {
  const int c = channel & 3;
  const BoundedBytes& record = *MPTChannelInstrPointer[c];
  const int32_t frame = MPTChannelInstrPos[c];  // frames since the note started
  const uint8_t* freq_table = FreqTableOf(record);
  MPTAUDC[c] = ChannelAUDC(c, EnvelopeStep(c, record, frame));
  const StepCommand command = CommandOf(record, frame);
  ApplyCommand(c, command, freq_table);
  // A frame with a command plays no note and never asks for the join, so note 0 stays unused.
  const uint8_t note = command.number == 0 ? PlayNote(c, record, freq_table) : 0;
  MPTAUDF[c] = MPTChannelInstrFreq[c];
  if (c == 1) MPTJoinNote = (MPTChannelAUDCTL[1] & kJoinedPair) != 0 ? U8(note & 0x3F) : 0;
  if (frame < kInstrPosLimit) MPTChannelInstrPos[c] = frame + 1;
}
