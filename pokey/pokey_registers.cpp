// The emulator's state, its reset and the register writes.
#include <new>

#include "pokey.h"
#include "pokey_state.h"
#include "song_random.h"

const uint8_t AudctlTableHiClock[4] = {0x40, 0x00, 0x20, 0x00};
const uint8_t AudctlTableJoinHi[4] = {0x00, 0x10, 0x00, 0x08};
const uint8_t AudctlTableJoinLo[4] = {0x10, 0x00, 0x08, 0x00};
const uint8_t AudctlTableFiltering[4] = {0x00, 0x00, 0x04, 0x02};

PokeyState* NewPokeyState(SongRandom* random) {
  PokeyState* const pokey = new (std::nothrow) PokeyState{};
  if (pokey != nullptr) pokey->Random = random;
  return pokey;
}

void DeletePokeyState(PokeyState* pokey) {
  delete pokey;
}

void DonePokey(PokeyState&) {}

void InitPokey(PokeyState& pokey, uint32_t sample_rate, uint8_t chips) {
  DonePokey(pokey);
  pokey.SampleRate = sample_rate;
  pokey.NumberOfPokeys = chips;
  pokey.NumberOfChannels = static_cast<uint8_t>(4 * chips);
  pokey.Poly4Value = 0x7ac8;
  pokey.Poly5Value = 0x65bd44e0;
  for (int k = 0; k < chips; ++k) {
    // Two draws per chip, in this order: they pick the phases of the polynomial patterns.
    // The remainders of the values as the C library's int, as they always were.
    pokey.Poly4Counter[k] =
        static_cast<uint32_t>(static_cast<int32_t>(DrawSongRandom(*pokey.Random)) % 15);
    pokey.Poly5Counter[k] =
        static_cast<uint32_t>(static_cast<int32_t>(DrawSongRandom(*pokey.Random)) % 31);
    pokey.PokeySample[k] = 0;
    pokey.AUDCTL[k] = 0;
  }
  pokey.CyclesCounter = 0;
  for (int i = 0; i < kSmoothSteps; ++i) pokey.SmoothTable[i] = static_cast<float>(i) / 40.0f;
  pokey.FreqCounterPlayer = 0;
  pokey.FreqCounterPlayerAdd = 0;
  pokey.BufferPointer = nullptr;
  pokey.BufferSize = 0;
  pokey.BufferCounter = 0;
  pokey.MixPokeys = nullptr;
  pokey.MixMode = kNoMixer;
  for (uint8_t c = 0; c < pokey.NumberOfChannels; ++c) {
    pokey.ChannelState[c] = 0;
    pokey.AUDF[c] = 0;
    pokey.AUDC[c] = 0;
    pokey.FreqCounterChannel[c] = 0;
    pokey.FreqCounterChannelAdd[c] = 0;
    pokey.FreqCounterChannelAddJoin[c] = 0;
    pokey.FreqCounterChannelPast[c] = 0;
    pokey.WaveFrom[c] = 0;
    pokey.WaveTo[c] = 0;
    SoundFC(pokey, c, 0, 0);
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
namespace {

// The periods of the pair whose low channel is l, counting with divider d.
void SetPairPeriods(PokeyState& pokey, int l, int32_t d) {
  const int32_t low = pokey.AUDF[l];
  const int32_t high = pokey.AUDF[l + 1];
  const int32_t extra = d == 1 ? 6 : 0;
  pokey.FreqCounterChannelAdd[l + 1] = d * (low + 256 * high + 1) + extra;
  pokey.FreqCounterChannelAdd[l] = 256 * d;
  pokey.FreqCounterChannelAddJoin[l] = d * (low + 1) + extra;
}

}  // namespace

void SoundFC(PokeyState& pokey, uint8_t c, uint8_t f, uint8_t a) {
  pokey.AUDF[c] = f;
  pokey.AUDC[c] = a;
  const int k = c >> 2;
  const int p = c & 3;
  const uint8_t ctl = pokey.AUDCTL[k];
  int32_t d = (ctl & 0x01) ? 112 : 28;  // the base divider

  if (AudctlTableJoinHi[p] & ctl) {
    // c is the high channel of a pair; the pair counts on the low channel's clock.
    const int l = c - 1;
    if (AudctlTableHiClock[(c - 1) & 3] & ctl) d = 1;
    SetPairPeriods(pokey, l, d);
  } else {
    if (AudctlTableHiClock[p] & ctl) d = 1;
    if (AudctlTableJoinLo[p] & ctl) {
      // c is the low channel of a pair: the same values as a write of its high channel.
      SetPairPeriods(pokey, c, d);
    } else {
      // A single channel.
      const int32_t period = d * (f + 1);
      pokey.FreqCounterChannelAdd[c] = d == 1 ? period + 3 : period;
    }
  }

  // Volume-only mode sets the level directly, with a ramp from the level reached.
  if (a & 0x10) {
    const int32_t target = static_cast<int32_t>((a & 15u) << 26);
    if (pokey.WaveTo[c] != target) {
      pokey.WaveFrom[c] = PresentLevel(pokey, c);
      pokey.WaveTo[c] = target;
      pokey.FreqCounterChannelPast[c] = 0;
    }
  }
}

void SetAUDCTL(PokeyState& pokey, uint8_t chip, uint8_t value) {
  pokey.AUDCTL[chip] = value;
}

void SetCyclesCounter(PokeyState& pokey, int32_t cycles) {
  pokey.CyclesCounter = cycles;
}

int32_t GetCyclesCounter(const PokeyState& pokey) {
  return pokey.CyclesCounter;
}
