// The TMC player's global state and the operations its source files share. One module at a
// time; the white-box tests read this state too.
#pragma once
#include <cstdint>
#include <cstdio>

#include "kelmar_bytes.h"
#include "tmc_bounded_read.h"

constexpr int kTmcChannels = 8;
constexpr int kTmcInstruments = 64;
constexpr int kTmcPatterns = 128;
constexpr int kTmcInstrumentSize = 80;
constexpr int kTmcLineSize = 16;
constexpr int kTmcRowsPerLine = 64;
constexpr int kTmcHeaderSize = 0x1a0;  // name, speed, calls per frame and the address tables
constexpr int kTmcSpeedOffset = 0x1e;  // header byte: a row lasts speed + 1 frames at the start
constexpr int kTmcEnvelopeSteps = 21;

// Tables.
extern const uint8_t FreqTable[256];
extern const uint8_t Lo16Table[64];
extern const uint8_t Hi16Table[64];
extern const uint8_t InversedChannel[kTmcChannels];
extern const uint8_t EmptyInstrument[kTmcInstrumentSize];
extern const uint8_t EmptyPattern[1];
// The runs of the two records, for absent instruments and patterns.
extern const BoundedBytes EmptyInstrumentRun;
extern const BoundedBytes EmptyPatternRun;

// The loaded module.
extern std::FILE* TMCFile;
extern int TMCBegin;
extern int TMCEnd;
extern int TMCSize;
extern uint8_t* TMCData;
extern BoundedBytes SongInfo;
extern BoundedBytes SongData;
extern BoundedBytes Instrument[kTmcInstruments];
extern BoundedBytes Pattern[kTmcPatterns];
extern int SongLength;
extern int RealSongLength;
extern int RealSongLengthInMs;
extern char SongName[31];
// Player calls per frame: block byte 0x1f, with 0 played as 1 (rate, tempo and length alike).
extern int CallsPerFrame;

// Where a walk through the song stands. Playback has one (PlayWalk); the dry run that measures
// the song has its own, so measuring never disturbs playback.
struct SongWalk {
  int SongPos = 0;
  int PatternPos = 0;  // row within the line; 64 marks a pattern break
  int ToTempo = 0;     // calls made in the current row
  int Tempo = 1;       // calls per row
  int PosInPattern[kTmcChannels] = {};
  int EmptyPos[kTmcChannels] = {};
};
extern SongWalk PlayWalk;

// Per-channel sequencer state.
extern uint8_t SubVolume[kTmcChannels];
extern int InstrNum[kTmcChannels];

// Per-channel instrument state; the first six are what the output stage reads.
extern uint8_t ChannelFreq[kTmcChannels];
extern uint8_t ChannelDist[kTmcChannels];
extern uint8_t PriVolume[kTmcChannels];
extern uint8_t SecVolume[kTmcChannels];
extern uint8_t Audctl[kTmcChannels];
extern uint8_t ActualTune[kTmcChannels];
extern uint8_t InstrTune[kTmcChannels];
extern uint8_t ChannelTranspose[kTmcChannels];
extern uint8_t FreqTableToUse[kTmcChannels];
extern uint8_t ChannelPlays[kTmcChannels];
extern int InstrCounter[kTmcChannels];
extern int PriToVolumeDec[kTmcChannels];
extern int SecToVolumeDec[kTmcChannels];
extern int ToTranspose[kTmcChannels];
extern int TransposeNum[kTmcChannels];
extern uint8_t DelayToEffect[kTmcChannels];
extern uint8_t EffectHelper1[kTmcChannels];  // signed, two's complement
extern uint8_t EffectHelper2[kTmcChannels];  // signed
extern uint8_t EffectParam[kTmcChannels];    // signed
extern uint8_t EffectTempo[kTmcChannels];
extern uint8_t EffectToTempo[kTmcChannels];

// Output registers.
extern uint8_t AUDFV[kTmcChannels];
extern uint8_t AUDCV[kTmcChannels];
extern uint8_t AUDCTLV[2];

// Song walking, shared by playback and the dry run.
uint8_t SongLineByte(int line, int byte);
// A line with bit 7 set in any of its eight pattern numbers ends the song.
bool IsEndLine(int line);
// Calls per row at the song's start, from the speed byte and the calls per frame.
int StartTempo();
void StartSongWalk(SongWalk& walk);
// 0 while line SongPos can play; -2 at an end line; -1 past the last line.
int SongEndTest(const SongWalk& walk);
// Reads channel c's events of the current row. With sounding false only the walk (read
// positions, empty rows, tempo, pattern break) changes: notes, instruments and volumes are
// stepped over.
void ReadChannelRow(SongWalk& walk, int c, bool sounding);
// The end of a player call: the row and line counters move on.
void AdvanceSongWalk(SongWalk& walk);

// Instruments.
uint8_t tmc_TuneToFreq(uint8_t index);
void tmc_ChangeInstrument(uint8_t channel, uint8_t instrument);
void tmc_PlayInstrument(uint8_t channel, uint8_t note, uint8_t transposition);
void ResetInstrumentState();
void InstrumentStep(int c);

// Length.
void tmc_EvaluateSongForInformation();
