// The event-driven time loop: channel events, sample events and the player timer.
#include <cstdlib>

#include "pokey.h"
#include "pokey_state.h"

namespace {

constexpr int kSourcePlayer = -2;
constexpr int kSourceSample = -1;

inline uint32_t Bit(uint32_t value, uint32_t n) {
  return (value >> n) & 1u;
}

// One draw of the C library's generator; its lowest bit is the random bit.
inline bool RandomBit() {
  return (rand() & 1) != 0;
}

inline bool Flips(uint8_t audc, uint32_t poly4, uint32_t poly5) {
  switch (audc & 0xF0) {
    case 0x00: {
      // The draw is made at every such event, whatever poly5 says.
      const bool random = RandomBit();
      return poly5 && random;
    }
    case 0x20:
    case 0x60:
      return poly5 != 0;
    case 0x40:
      return poly4 && poly5;
    case 0x80:
      return RandomBit();
    case 0xA0:
    case 0xE0:
      return true;
    case 0xC0:
      return poly4 != 0;
    default:
      return false;  // volume-only: the level changes through register writes alone
  }
}

void ChannelEvent(int c) {
  const int k = c >> 2;
  const int p = c & 3;
  const uint8_t ctl = AUDCTL[k];
  const uint32_t poly4 = Bit(Poly4Value, (Poly4Counter[k] + p) % 15);
  const uint32_t poly5 = Bit(Poly5Value, (Poly5Counter[k] + p) % 31);

  if (Flips(AUDC[c], poly4, poly5)) {
    WaveFrom[c] = PresentLevel(c);
    FreqCounterChannelPast[c] = 0;
    ChannelState[c] = static_cast<uint8_t>(1 - ChannelState[c]);
    WaveTo[c] = ChannelState[c] ? static_cast<int32_t>((AUDC[c] & 15u) << 26) : 0;
  }

  if (AudctlTableFiltering[p] & ctl) {
    const int f = c - 2;
    if (ChannelState[f] == 1) {
      WaveFrom[f] = PresentLevel(f);
      FreqCounterChannelPast[f] = 0;
      ChannelState[f] = 0;
      WaveTo[f] = 0;
    }
  }

  FreqCounterChannel[c] = FreqCounterChannelAdd[c];
  if (AudctlTableJoinHi[p] & ctl) FreqCounterChannel[c - 1] = FreqCounterChannelAddJoin[c - 1];
}

// Returns true when the sample was written, false when the buffer was already full.
bool SampleEvent() {
  if (BufferCounter >= BufferSize) return false;
  for (int k = 0; k < NumberOfPokeys; ++k) PokeySample[k] = 0;
  for (int c = 0; c < NumberOfChannels; ++c) {
    PokeySample[c >> 2] += static_cast<uint32_t>(PresentLevel(c));
  }
  MixPokeys();
  FreqCounterPlayer = 0;
  while (FreqCounterPlayerAdd < kMachineCyclesPerSecond) {
    ++FreqCounterPlayer;
    FreqCounterPlayerAdd += static_cast<int32_t>(SampleRate);
  }
  FreqCounterPlayerAdd -= kMachineCyclesPerSecond;
  return true;
}

}  // namespace

uint8_t EmulatePokeys() {
  const int channels = NumberOfChannels;
  for (;;) {
    int32_t t = CyclesCounter;
    int source = kSourcePlayer;
    if (FreqCounterPlayer <= t) {
      t = FreqCounterPlayer;
      source = kSourceSample;
    }
    for (int c = channels - 1; c >= 0; --c) {
      if (FreqCounterChannel[c] <= t) {
        t = FreqCounterChannel[c];
        source = c;
      }
    }

    for (int c = 0; c < channels; ++c) {
      FreqCounterChannel[c] -= t;
      const int32_t past = FreqCounterChannelPast[c] + t;
      FreqCounterChannelPast[c] = past < kSmoothSteps ? past : kSmoothSteps;
    }
    FreqCounterPlayer -= t;
    CyclesCounter -= t;
    const uint32_t elapsed = static_cast<uint32_t>(t);
    for (int k = 0; k < NumberOfPokeys; ++k) {
      Poly4Counter[k] = (Poly4Counter[k] + elapsed) % 15;
      Poly5Counter[k] = (Poly5Counter[k] + elapsed) % 31;
    }

    if (source == kSourcePlayer) return kPlayerCallDue;
    if (source >= 0) {
      ChannelEvent(source);
    } else if (!SampleEvent()) {
      return kBufferFull;
    }
  }
}
