// The emulator's state, its reset and the register writes.
#include <cstdlib>

#include "pokey.h"
#include "pokey_state.h"

uint32_t SampleRate;
uint8_t NumberOfPokeys;
uint8_t NumberOfChannels;
int32_t CyclesCounter;
int32_t FreqCounterPlayer;
int32_t FreqCounterPlayerAdd;
float SmoothTable[kSmoothSteps];
uint32_t Poly4Value;
uint32_t Poly5Value;

uint8_t AUDCTL[kMaxPokeys];
uint32_t Poly4Counter[kMaxPokeys];
uint32_t Poly5Counter[kMaxPokeys];

uint8_t AUDF[kMaxChannels];
uint8_t AUDC[kMaxChannels];
uint8_t ChannelState[kMaxChannels];
int32_t FreqCounterChannel[kMaxChannels];
int32_t FreqCounterChannelAdd[kMaxChannels];
int32_t FreqCounterChannelAddJoin[kMaxChannels];
int32_t FreqCounterChannelPast[kMaxChannels];
int32_t WaveFrom[kMaxChannels];
int32_t WaveTo[kMaxChannels];

const uint8_t AudctlTableHiClock[4] = {0x40, 0x00, 0x20, 0x00};
const uint8_t AudctlTableJoinHi[4] = {0x00, 0x10, 0x00, 0x08};
const uint8_t AudctlTableJoinLo[4] = {0x10, 0x00, 0x08, 0x00};
const uint8_t AudctlTableFiltering[4] = {0x00, 0x00, 0x04, 0x02};

void DonePokey() {}

void InitPokey(uint32_t sample_rate, uint8_t chips) {
  DonePokey();
  SampleRate = sample_rate;
  NumberOfPokeys = chips;
  NumberOfChannels = static_cast<uint8_t>(4 * chips);
  Poly4Value = 0x7ac8;
  Poly5Value = 0x65bd44e0;
  for (int k = 0; k < chips; ++k) {
    // Two draws per chip, in this order: they pick the phases of the polynomial patterns.
    Poly4Counter[k] = static_cast<uint32_t>(rand() % 15);
    Poly5Counter[k] = static_cast<uint32_t>(rand() % 31);
    PokeySample[k] = 0;
    AUDCTL[k] = 0;
  }
  CyclesCounter = 0;
  for (int i = 0; i < kSmoothSteps; ++i) SmoothTable[i] = static_cast<float>(i) / 40.0f;
  FreqCounterPlayer = 0;
  FreqCounterPlayerAdd = 0;
  BufferPointer = nullptr;
  BufferSize = 0;
  BufferCounter = 0;
  MixPokeys = nullptr;
  MixMode = kNoMixer;
  for (uint8_t c = 0; c < NumberOfChannels; ++c) {
    ChannelState[c] = 0;
    AUDF[c] = 0;
    AUDC[c] = 0;
    FreqCounterChannel[c] = 0;
    FreqCounterChannelAdd[c] = 0;
    FreqCounterChannelAddJoin[c] = 0;
    FreqCounterChannelPast[c] = 0;
    WaveFrom[c] = 0;
    WaveTo[c] = 0;
    SoundFC(c, 0, 0);
  }
}

// The divider rules, in machine cycles between two channel events:
// - the base divider d is 28 (64 kHz), or 112 with AUDCTL bit 0 (15 kHz);
// - a channel on the machine clock (AudctlTableHiClock: positions 0 and 2) counts with d = 1;
//   a joined pair counts on its low channel's clock;
// - a single channel: d * (AUDF + 1), plus 3 on the machine clock;
// - a joined pair (AudctlTableJoinLo on the low channel l, AudctlTableJoinHi on the high one h):
//   h counts the 16-bit value, d * (AUDF[l] + 256 * AUDF[h] + 1); l counts 256 * d and restarts
//   from d * (AUDF[l] + 1) at every event of h; on the machine clock both h's period and l's
//   restart take 6 more;
// - writing either channel of a pair recomputes the pair from both AUDF values.
void SoundFC(uint8_t c, uint8_t f, uint8_t a) {
  AUDF[c] = f;
  AUDC[c] = a;
  const int k = c >> 2;
  const int p = c & 3;
  const uint8_t ctl = AUDCTL[k];
  int32_t d = (ctl & 0x01) ? 112 : 28;  // the base divider

  if (AudctlTableJoinHi[p] & ctl) {
    // c is the high channel of a pair; the pair counts on the low channel's clock.
    const int l = c - 1;
    if (AudctlTableHiClock[(c - 1) & 3] & ctl) d = 1;
    FreqCounterChannelAdd[c] = d * (AUDF[l] + 256 * AUDF[c] + 1);
    FreqCounterChannelAdd[l] = 256 * d;
    FreqCounterChannelAddJoin[l] = d * (AUDF[l] + 1);
    if (d == 1) {
      FreqCounterChannelAdd[c] += 6;
      FreqCounterChannelAddJoin[l] += 6;
    }
  } else {
    if (AudctlTableHiClock[p] & ctl) d = 1;
    if (AudctlTableJoinLo[p] & ctl) {
      // c is the low channel of a pair: the same values as a write of its high channel.
      const int h = c + 1;
      FreqCounterChannelAdd[h] = d * (AUDF[c] + 256 * AUDF[h] + 1);
      FreqCounterChannelAdd[c] = 256 * d;
      FreqCounterChannelAddJoin[c] = d * (AUDF[c] + 1);
      if (d == 1) {
        FreqCounterChannelAdd[h] += 6;
        FreqCounterChannelAddJoin[c] += 6;
      }
    } else {
      // A single channel.
      FreqCounterChannelAdd[c] = d * (AUDF[c] + 1);
      if (d == 1) FreqCounterChannelAdd[c] += 3;
    }
  }

  // Volume-only mode sets the level directly, with a ramp from the level reached.
  if (a & 0x10) {
    const int32_t target = static_cast<int32_t>((a & 15u) << 26);
    if (WaveTo[c] != target) {
      WaveFrom[c] = PresentLevel(c);
      WaveTo[c] = target;
      FreqCounterChannelPast[c] = 0;
    }
  }
}

void SetAUDCTL(uint8_t chip, uint8_t value) {
  AUDCTL[chip] = value;
}

void SetCyclesCounter(int32_t cycles) {
  CyclesCounter = cycles;
}
