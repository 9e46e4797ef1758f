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
extern const uint8_t FreqTable[256];
extern const uint8_t Lo16Table[64];
extern const uint8_t Hi16Table[64];
extern const uint8_t InversedChannel[kTmcChannels];
extern const uint8_t EmptyInstrument[kTmcInstrumentSize];
extern const uint8_t EmptyPattern[1];
// The runs of the two records, for absent instruments and patterns.
extern const BoundedBytes EmptyInstrumentRun;
extern const BoundedBytes EmptyPatternRun;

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
  BoundedBytes SongInfo = {};
  BoundedBytes SongData = {};
  BoundedBytes Instrument[kTmcInstruments] = {};
  BoundedBytes Pattern[kTmcPatterns] = {};
  int SongLength = 0;
  int RealSongLength = 0;
  int RealSongLengthInMs = 0;
  char SongName[31] = "none";
  // Player calls per frame: block byte 0x1f, with 0 played as 1 (rate, tempo and length alike).
  int CallsPerFrame = 1;

  SongWalk PlayWalk = {};

  // Per-channel sequencer state.
  uint8_t SubVolume[kTmcChannels] = {};
  int InstrNum[kTmcChannels] = {};

  // Per-channel instrument state; the first six are what the output stage reads.
  uint8_t ChannelFreq[kTmcChannels] = {};
  uint8_t ChannelDist[kTmcChannels] = {};
  uint8_t PriVolume[kTmcChannels] = {};
  uint8_t SecVolume[kTmcChannels] = {};
  uint8_t Audctl[kTmcChannels] = {};
  uint8_t ActualTune[kTmcChannels] = {};
  uint8_t InstrTune[kTmcChannels] = {};
  uint8_t ChannelTranspose[kTmcChannels] = {};
  uint8_t FreqTableToUse[kTmcChannels] = {};
  uint8_t ChannelPlays[kTmcChannels] = {};
  int InstrCounter[kTmcChannels] = {};
  int PriToVolumeDec[kTmcChannels] = {};
  int SecToVolumeDec[kTmcChannels] = {};
  int ToTranspose[kTmcChannels] = {};
  int TransposeNum[kTmcChannels] = {};
  uint8_t DelayToEffect[kTmcChannels] = {};
  uint8_t EffectHelper1[kTmcChannels] = {};  // signed, two's complement
  uint8_t EffectHelper2[kTmcChannels] = {};  // signed
  uint8_t EffectParam[kTmcChannels] = {};    // signed
  uint8_t EffectTempo[kTmcChannels] = {};
  uint8_t EffectToTempo[kTmcChannels] = {};

  // Output registers.
  uint8_t AUDFV[kTmcChannels] = {};
  uint8_t AUDCV[kTmcChannels] = {};
  uint8_t AUDCTLV[2] = {};
};

// Song walking, shared by playback and the dry run.
uint8_t SongLineByte(const TmcState& s, int line, int byte);
// A line with bit 7 set in any of its eight pattern numbers ends the song.
bool IsEndLine(const TmcState& s, int line);
// Calls per row at the song's start, from the speed byte and the calls per frame.
int StartTempo(const TmcState& s);
void StartSongWalk(const TmcState& s, SongWalk& walk);
// 0 while line SongPos can play; -2 at an end line; -1 past the last line.
int SongEndTest(const TmcState& s, const SongWalk& walk);
// Reads channel c's events of the current row. With sounding false only the walk (read
// positions, empty rows, tempo, pattern break) changes: notes, instruments and volumes are
// stepped over, and s is only read.
void ReadChannelRow(TmcState& s, SongWalk& walk, int c, bool sounding);
// The end of a player call: the row and line counters move on.
void AdvanceSongWalk(SongWalk& walk);

// Instruments.
uint8_t tmc_TuneToFreq(uint8_t index);
void tmc_ChangeInstrument(TmcState& s, uint8_t channel, uint8_t instrument);
void tmc_PlayInstrument(TmcState& s, uint8_t channel, uint8_t note, uint8_t transposition);
void ResetInstrumentState(TmcState& s);
void InstrumentStep(TmcState& s, int c);

// Length.
void tmc_EvaluateSongForInformation(TmcState& s);
