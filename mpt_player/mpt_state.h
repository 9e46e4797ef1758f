// The MPT player's global state and its internal operations, shared by the loader, the
// sequencer, the instruments and the song-length walk (and read by white-box tests).
#pragma once
#include <cstdint>

#include "kelmar_bytes.h"
#include "mpt_bounded_read.h"
#include "mpt_player.h"

constexpr int32_t kMPTImageBytes = 65536;  // the 8-bit computer's whole address range
constexpr int32_t kMPTHeaderBytes = 458;  // address tables, frequency tables, tracks, length, tempo
constexpr uint32_t kMPTInstrumentBytes = 48;
constexpr int kMPTSongNameBytes = 260;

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

// The loaded song, filled by mpt_LoadFile.
extern uint8_t* MPTData;
extern int32_t MPTBegin;
extern int32_t MPTEnd;
extern int32_t MPTSize;
extern MPTStream MPTInstrument[32];
extern MPTStream MPTPattern[64];
extern const uint8_t* MPTFreqTable[4];
extern MPTStream MPTTrack[4];
extern uint8_t MPTPatternLength;
extern uint8_t MPTTempo;
extern char MPTSongName[kMPTSongNameBytes];
extern int32_t MPTSongLengthInMs;

// Constant records and tables.
extern const uint8_t MPTEmptyInstrument[kMPTInstrumentBytes];
extern const uint8_t MPTEmptyPattern[2];
extern const MPTStream MPTEmptyInstrumentStream;
extern const MPTStream MPTEmptyPatternStream;
extern const uint8_t MPTTableAUDCTLFiltered[4];
extern const uint8_t MPTLo16Table[64];
extern const uint8_t MPTHi16Table[64];

// Sequencer.
extern uint8_t MPTTempoCounter;
extern uint8_t MPTTrackPos;
extern uint8_t MPTPatternPos;
extern uint8_t MPTJumpCommandEncountered;
extern uint16_t MPTPatternProcPos[4];
extern uint8_t MPTEmptyPosNumber[4];
extern uint8_t MPTEmptyPosCounter[4];
extern uint8_t MPTChannelNextVolume[4];
extern uint8_t MPTChannelMainInstr[4];

// Register output of the current frame.
extern uint8_t MPTAUDF[4];
extern uint8_t MPTAUDC[4];
extern uint8_t MPTChannelAUDCTL[4];
extern uint8_t MPTAUDCTL;
extern uint8_t MPTJoinNote;

// Instruments, per channel.
extern const MPTStream* MPTChannelInstrPointer[4];
extern int32_t MPTChannelInstrPos[4];
extern uint8_t MPTChannelInstrNote[4];
extern uint8_t MPTChannelMainVolume[4];
extern uint8_t MPTChannelInstrVolume[4];
extern uint8_t MPTChannelInstrFreq[4];
extern uint8_t MPTChannelDecVolCounter[4];
extern uint8_t MPTChannelTrasposeNumber[4];
extern uint8_t MPTEffectDelay[4];
extern uint8_t MPTChannelEffect[4];
extern uint8_t MPTChannelEffectParam[4];
extern uint8_t MPTEffectHelper2[4];

void mpt_SetInstr(uint8_t channel, uint8_t instrument, uint8_t note, uint8_t volume);
void mpt_PlayInstr(uint8_t channel);
void mpt_EvaluateSongForInformation();

// The first channel (0 to 3) whose track holds an end marker at the song position, or -1.
// Shared by the player's row step and the length walk so that both end at the same place.
int MPTEndMarkerChannel(uint8_t position);
