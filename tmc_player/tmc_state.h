// The TMC player's state, one per song, and the operations its source files share. Every
// mutable value of the player lives in a TmcState; the white-box tests read it too.
#pragma once
#include <cstdint>

#include "kelmar_bytes.h"
#include "tmc_bounded_read.h"

struct SongRandom;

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
extern const uint8_t TMCFreqTable[256];
extern const uint8_t TMCLo16Table[64];
extern const uint8_t TMCHi16Table[64];
extern const uint8_t TMCInversedChannel[kTmcChannels];
extern const uint8_t TMCEmptyInstrument[kTmcInstrumentSize];
extern const uint8_t TMCEmptyPattern[1];
// The runs of the two records, for absent instruments and patterns.
extern const BoundedBytes TMCEmptyInstrumentRun;
extern const BoundedBytes TMCEmptyPatternRun;

// Where a walk through the song stands. Playback has one (PlayWalk); the dry run that measures
// the song has its own, so measuring never disturbs playback.
struct TMCSongWalk {
  int SongPos = 0;
  int PatternPos = 0;  // row within the line; 64 marks a pattern break
  int ToTempo = 0;     // calls made in the current row
  int Tempo = 1;       // calls per row
  int PosInPattern[kTmcChannels] = {};
  int EmptyPos[kTmcChannels] = {};
};

// A default-made state is the player as a fresh process starts it: no module, "none" as the
// name, every channel and register at 0.
struct TmcState {
  // The song's generator, for the random frequency command; not owned.
  SongRandom* Random = nullptr;

  // The loaded module.
  int TMCBegin = 0;
  int TMCEnd = 0;
  int TMCSize = 0;
  uint8_t* TMCData = nullptr;
  BoundedBytes TMCSongInfo = {};
  BoundedBytes TMCSongData = {};
  BoundedBytes TMCInstrument[kTmcInstruments] = {};
  BoundedBytes TMCPattern[kTmcPatterns] = {};
  int TMCSongLength = 0;
  int TMCRealSongLength = 0;
  int TMCRealSongLengthInMs = 0;
  char TMCSongName[31] = "none";
  // Player calls per frame: block byte 0x1f, with 0 played as 1 (rate, tempo and length alike).
  int TMCCallsPerFrame = 1;

  TMCSongWalk TMCPlayWalk = {};

  // Per-channel sequencer state.
  uint8_t TMCSubVolume[kTmcChannels] = {};
  int TMCInstrNum[kTmcChannels] = {};

  // Per-channel instrument state; the first six are what the output stage reads.
  uint8_t TMCChannelFreq[kTmcChannels] = {};
  uint8_t TMCChannelDist[kTmcChannels] = {};
  uint8_t TMCPriVolume[kTmcChannels] = {};
  uint8_t TMCSecVolume[kTmcChannels] = {};
  uint8_t TMCAudctl[kTmcChannels] = {};
  uint8_t TMCActualTune[kTmcChannels] = {};
  uint8_t TMCInstrTune[kTmcChannels] = {};
  uint8_t TMCChannelTranspose[kTmcChannels] = {};
  uint8_t TMCFreqTableToUse[kTmcChannels] = {};
  uint8_t TMCChannelPlays[kTmcChannels] = {};
  int TMCInstrCounter[kTmcChannels] = {};
  int TMCPriToVolumeDec[kTmcChannels] = {};
  int TMCSecToVolumeDec[kTmcChannels] = {};
  int TMCToTranspose[kTmcChannels] = {};
  int TMCTransposeNum[kTmcChannels] = {};
  uint8_t TMCDelayToEffect[kTmcChannels] = {};
  uint8_t TMCEffectHelper1[kTmcChannels] = {};  // signed, two's complement
  uint8_t TMCEffectHelper2[kTmcChannels] = {};  // signed
  uint8_t TMCEffectParam[kTmcChannels] = {};    // signed
  uint8_t TMCEffectTempo[kTmcChannels] = {};
  uint8_t TMCEffectToTempo[kTmcChannels] = {};

  // Output registers.
  uint8_t TMCAUDFV[kTmcChannels] = {};
  uint8_t TMCAUDCV[kTmcChannels] = {};
  uint8_t TMCAUDCTLV[2] = {};
};

// Song walking, shared by playback and the dry run.
uint8_t TMCSongLineByte(const TmcState& s, int line, int byte);
// A line with bit 7 set in any of its eight pattern numbers ends the song.
bool TMCIsEndLine(const TmcState& s, int line);
// Calls per row at the song's start, from the speed byte and the calls per frame.
int TMCStartTempo(const TmcState& s);
void TMCStartSongWalk(const TmcState& s, TMCSongWalk& walk);
// 0 while line SongPos can play; -2 at an end line; -1 past the last line.
int TMCSongEndTest(const TmcState& s, const TMCSongWalk& walk);
// Reads channel c's events of the current row. With sounding false only the walk (read
// positions, empty rows, tempo, pattern break) changes: notes, instruments and volumes are
// stepped over, and s is only read.
void TMCReadChannelRow(TmcState& s, TMCSongWalk& walk, int c, bool sounding);
// The end of a player call: the row and line counters move on.
void TMCAdvanceSongWalk(TMCSongWalk& walk);

// Instruments.
uint8_t tmc_TuneToFreq(uint8_t index);
void tmc_ChangeInstrument(TmcState& s, uint8_t channel, uint8_t instrument);
void tmc_PlayInstrument(TmcState& s, uint8_t channel, uint8_t note, uint8_t transposition);
void TMCResetInstrumentState(TmcState& s);
void TMCInstrumentStep(TmcState& s, int c);

// Length.
void tmc_EvaluateSongForInformation(TmcState& s);
