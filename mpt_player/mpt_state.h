// The MPT player's state and its internal operations, shared by the loader, the song walk, the
// sequencer, the instruments and the song-length walk (and read by white-box tests).
#pragma once
#include <cstdint>

#include "kelmar_bytes.h"
#include "mpt_bounded_read.h"
#include "mpt_player.h"
#include "song_random.h"

constexpr int32_t kMPTImageBytes = 65536;  // the 8-bit computer's whole address range
constexpr int32_t kMPTHeaderBytes = 458;  // address tables, frequency tables, tracks, length, tempo
constexpr uint32_t kMPTInstrumentBytes = 48;
constexpr int kMPTSongNameBytes = 260;
// The instrument of a note when the position has chosen none: any number from 32 up plays the
// silent empty instrument.
constexpr uint8_t kMPTNoInstrument = 0xFF;

// Image offsets of the song header's fields.
constexpr int kMPTInstrumentTable = 0x000;
constexpr int kMPTPatternTable = 0x040;
constexpr int kMPTFreqTables = 0x0C0;
constexpr int kMPTTrackLowBytes = 0x1C0;
constexpr int kMPTTrackHighBytes = 0x1C4;
constexpr int kMPTPatternLengthByte = 0x1C8;
constexpr int kMPTTempoByte = 0x1C9;

// Offsets inside an instrument record.
constexpr uint32_t kMPTInstrEffect = 0x20;
constexpr uint32_t kMPTInstrControl = 0x21;
constexpr uint32_t kMPTInstrDecVolSpeed = 0x22;
constexpr uint32_t kMPTInstrAUDCTL = 0x23;
constexpr uint32_t kMPTInstrNoteOffsets = 0x24;
constexpr uint32_t kMPTInstrParams = 0x28;

// Constant records and tables.
extern const uint8_t MPTEmptyInstrument[kMPTInstrumentBytes];
extern const uint8_t MPTEmptyPattern[2];
extern const BoundedBytes MPTEmptyInstrumentRun;
extern const BoundedBytes MPTEmptyPatternRun;
extern const uint8_t MPTTableAUDCTLFiltered[4];
extern const uint8_t MPTLo16Table[64];
extern const uint8_t MPTHi16Table[64];

// Where a walk through the song stands. Playback has one (MPTPlayWalk); the length walk has its
// own, fresh at its start, so measuring never disturbs playback.
struct MPTSongWalk {
  uint8_t TempoCounter = 0;         // frames left in the current row; a row step is due at 0
  uint8_t TrackPos = 0;             // the song position, index into every track
  uint8_t PatternPos = 0;           // the row within the pattern
  uint16_t PatternProcPos[4] = {};  // read position in each channel's pattern
  uint8_t EmptyPosNumber[4] = {};   // rows to rest after each note or empty step
  uint8_t EmptyPosCounter[4] = {};  // rows each channel still rests
};

// Everything one MPT song needs. A new state is empty, every field 0, no song loaded. It stays
// where it was made: the channels' instrument pointers point into its own instrument table.
struct MptState {
  explicit constexpr MptState(SongRandom* random) : Random(random) {}
  MptState(const MptState&) = delete;
  MptState& operator=(const MptState&) = delete;

  // The song's generator, not owned: command 7 of the instruments draws from it.
  SongRandom* Random;

  // The loaded song, filled by mpt_LoadFile.
  uint8_t* MPTData = nullptr;
  int32_t MPTBegin = 0;
  int32_t MPTEnd = 0;
  int32_t MPTSize = 0;
  BoundedBytes MPTInstrument[32] = {};
  BoundedBytes MPTPattern[64] = {};
  const uint8_t* MPTFreqTable[4] = {};
  BoundedBytes MPTTrack[4] = {};
  uint8_t MPTPatternLength = 0;
  uint8_t MPTTempo = 0;
  char MPTSongName[kMPTSongNameBytes] = {};
  int32_t MPTSongLengthInMs = 0;
  // The length walk reached an end marker; without one the song repeats for ever.
  bool MPTSongEnds = false;

  MPTSongWalk MPTPlayWalk;

  // Sequencer: the choices for each channel's next note, and the loop position of the end
  // marker.
  uint8_t MPTJumpCommandEncountered = 0;
  uint8_t MPTChannelNextVolume[4] = {};
  uint8_t MPTChannelMainInstr[4] = {};

  // Register output of the current frame.
  uint8_t MPTAUDF[4] = {};
  uint8_t MPTAUDC[4] = {};
  uint8_t MPTChannelAUDCTL[4] = {};
  uint8_t MPTAUDCTL = 0;
  uint8_t MPTJoinNote = 0;

  // Instruments, per channel.
  const BoundedBytes* MPTChannelInstrPointer[4] = {};
  int32_t MPTChannelInstrPos[4] = {};
  uint8_t MPTChannelInstrNote[4] = {};
  uint8_t MPTChannelMainVolume[4] = {};
  uint8_t MPTChannelInstrVolume[4] = {};
  uint8_t MPTChannelInstrFreq[4] = {};
  uint8_t MPTChannelDecVolCounter[4] = {};
  uint8_t MPTChannelTransposeNumber[4] = {};
  uint8_t MPTEffectDelay[4] = {};
  uint8_t MPTChannelEffect[4] = {};
  uint8_t MPTChannelEffectParam[4] = {};
  uint8_t MPTEffectHelper2[4] = {};
};

void mpt_SetInstr(MptState& s, uint8_t channel, uint8_t instrument, uint8_t note, uint8_t volume);
void mpt_PlayInstr(MptState& s, uint8_t channel);
void mpt_EvaluateSongForInformation(MptState& s);

// Song walking, shared by playback, the length walk and the seek, so that all of them step
// rows, breaks, rests and positions alike.
// The first channel (0 to 3) whose track holds an end marker at the song position, or -1.
int MPTEndMarkerChannel(const MptState& s, uint8_t position);
// Channel c's part of a row step: a resting channel counts down its rest, any other reads its
// pattern bytes up to the one that ends its row. With sounding false only the walk changes
// (read position, empty rows, rest, pattern break): notes, instrument choices and volumes are
// stepped over.
void MPTReadChannelRow(MptState& s, MPTSongWalk& walk, int c, bool sounding);
// A row step once the end test has passed: the rows of channels 3 down to 0, then the row moves
// on, at the pattern's end the position with it, and the row's frames start.
void MPTStepRow(MptState& s, MPTSongWalk& walk, bool sounding);
// No instrument and full volume for each channel's next note, as at every new position.
void MPTForgetNoteChoices(MptState& s);
