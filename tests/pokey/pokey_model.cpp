/*
 * Simulates the sound chips one event at a time to give a reference result. ModelOf copies the
 * counters out of a state. ModelEmulate then moves the copy to the nearest event, where a channel
 * may flip and start a new ramp, or a sample sums the channels' present levels into a frame.
 * Registers are read from the state throughout and never written. ExpectStateMatches compares the
 * copy with the state once the real loop has run from the same start.
 */
#include "pokey_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pokey.h"

namespace {

int32_t ModelLevel(const PokeyState& pokey, const Model& m, int c) {
  if (m.past[c] >= kSmoothSteps) return m.to[c];
  // Subtracted as unsigned, so that a difference beyond the signed range wraps instead of being
  // undefined.
  const int32_t diff =
      static_cast<int32_t>(static_cast<uint32_t>(m.to[c]) - static_cast<uint32_t>(m.from[c]));
  return static_cast<int32_t>(static_cast<double>(m.from[c]) +
                              static_cast<double>(diff) *
                                  static_cast<double>(pokey.SmoothTable[m.past[c]]));
}

void ModelRamp(const PokeyState& pokey, Model& m, int c, int32_t target) {
  // Must come before the next two lines, since ModelLevel reads the old past and to. A flip in
  // mid-ramp thus starts from the level reached so far.
  m.from[c] = ModelLevel(pokey, m, c);
  m.past[c] = 0;
  m.to[c] = target;
}

bool Has(const PokeyState& pokey, const uint8_t* table, int c) {
  return (table[c & 3] & pokey.AUDCTL[c >> 2]) != 0;
}

void ModelChannelEvent(const PokeyState& pokey, Model& m, int c, int& next_draw,
                       const std::vector<int>& draws) {
  const int k = c >> 2;
  // ModelEmulate has already advanced the counters to this event's time; each channel of a chip
  // reads one bit further along than the channel below it.
  const uint32_t poly4 = (pokey.Poly4Value >> ((m.poly4_counter[k] + (c & 3)) % 15)) & 1;
  const uint32_t poly5 = (pokey.Poly5Value >> ((m.poly5_counter[k] + (c & 3)) % 31)) & 1;
  auto random_bit = [&] {
    // Counts on even past the end of the draws, so next_draw stays the number of draws made.
    const size_t at = static_cast<size_t>(next_draw++);
    return at < draws.size() ? static_cast<uint32_t>(draws[at]) & 1 : 0u;
  };
  bool flips = false;
  switch (pokey.AUDC[c] & 0xF0) {
    case 0x00:
      // The & does not short-circuit: a draw is used up even when poly5 is 0.
      flips = (random_bit() & poly5) != 0;
      break;
    case 0x20:
    case 0x60:
      flips = poly5 != 0;
      break;
    case 0x40:
      flips = (poly4 & poly5) != 0;
      break;
    case 0x80:
      flips = random_bit() != 0;
      break;
    case 0xA0:
    case 0xE0:
      flips = true;
      break;
    case 0xC0:
      flips = poly4 != 0;
      break;
    default:
      break;
  }
  if (flips) {
    m.state[c] = static_cast<uint8_t>(1 - m.state[c]);
    // The volume nibble sets the target: 15 << 26 is 0x3C000000, so four full channels sum to
    // 0xF0000000 and still fit 32 bits.
    ModelRamp(pokey, m, c, m.state[c] ? static_cast<int32_t>((pokey.AUDC[c] & 15u) << 26) : 0);
  }
  // Happens at each event of the filtering channel, whether or not it flipped itself.
  if (Has(pokey, AudctlTableFiltering, c) && m.state[c - 2] == 1) {
    m.state[c - 2] = 0;
    ModelRamp(pokey, m, c - 2, 0);
  }
  m.counter[c] = pokey.FreqCounterChannelAdd[c];
  // Overwrites what the low channel reloaded if it fired at this same instant, as the lower
  // channel goes first.
  if (Has(pokey, AudctlTableJoinHi, c)) m.counter[c - 1] = pokey.FreqCounterChannelAddJoin[c - 1];
}

int16_t Converted16(uint32_t sum) {
  // Silence, a sum of 0, becomes -32768; 0x3C000000 becomes -17408.
  return static_cast<int16_t>((sum - 0x80000000u) >> 16);
}

}  // namespace

Model ModelOf(const PokeyState& pokey) {
  Model m{};
  m.cycles_counter = pokey.CyclesCounter;
  m.freq_counter_player = pokey.FreqCounterPlayer;
  m.freq_counter_player_add = pokey.FreqCounterPlayerAdd;
  for (int k = 0; k < kMaxPokeys; ++k) {
    m.poly4_counter[k] = pokey.Poly4Counter[k];
    m.poly5_counter[k] = pokey.Poly5Counter[k];
    m.pokey_sample[k] = pokey.PokeySample[k];
  }
  for (int c = 0; c < kMaxChannels; ++c) {
    m.state[c] = pokey.ChannelState[c];
    m.counter[c] = pokey.FreqCounterChannel[c];
    m.past[c] = pokey.FreqCounterChannelPast[c];
    m.from[c] = pokey.WaveFrom[c];
    m.to[c] = pokey.WaveTo[c];
  }
  m.buffer_counter = pokey.BufferCounter;
  return m;
}

uint8_t ModelEmulate(const PokeyState& pokey, Model& m, uint8_t mode, std::vector<int16_t>& out,
                     int& next_draw, const std::vector<int>& draws, uint32_t* levels) {
  for (;;) {
    int32_t t = m.cycles_counter;
    int source = -2;  // the player timer; -1 the sample clock; else a channel
    // With <= the later comparison wins a tie, so at one instant channels go first, lowest number
    // foremost, then the sample, then the player. Despite its name, freq_counter_player counts
    // down to the next sample.
    if (m.freq_counter_player <= t) t = m.freq_counter_player, source = -1;
    for (int c = pokey.NumberOfChannels - 1; c >= 0; --c) {
      if (m.counter[c] <= t) t = m.counter[c], source = c;
    }
    for (int c = 0; c < pokey.NumberOfChannels; ++c) m.counter[c] -= t, m.past[c] += t;
    m.freq_counter_player -= t;
    m.cycles_counter -= t;
    for (int k = 0; k < pokey.NumberOfPokeys; ++k) {
      m.poly4_counter[k] = (m.poly4_counter[k] + static_cast<uint32_t>(t)) % 15;
      m.poly5_counter[k] = (m.poly5_counter[k] + static_cast<uint32_t>(t)) % 31;
    }
    if (source == -2) return kPlayerCallDue;
    if (source >= 0) {
      ModelChannelEvent(pokey, m, source, next_draw, draws);
      continue;
    }
    // Returns with the sample clock still at 0, so the next call begins with the sample that was
    // due.
    if (m.buffer_counter >= pokey.BufferSize) return kBufferFull;
    for (int k = 0; k < kMaxPokeys; ++k) m.pokey_sample[k] = 0;
    const size_t at = m.buffer_counter;
    for (int c = 0; c < pokey.NumberOfChannels; ++c) {
      const uint32_t level = static_cast<uint32_t>(ModelLevel(pokey, m, c));
      m.pokey_sample[c >> 2] += level;
      if (levels != nullptr) levels[at * pokey.NumberOfChannels + c] = level;
    }
    if (mode == kMixStereo) {
      out[2 * at] = Converted16(m.pokey_sample[0]);
      out[2 * at + 1] = Converted16(m.pokey_sample[1]);
    } else if (mode == kMixMono) {
      out[at] = Converted16(m.pokey_sample[0]);
    } else {
      // Halved before adding, so that two full chips cannot overflow.
      out[at] = Converted16((m.pokey_sample[0] >> 1) + (m.pokey_sample[1] >> 1));
    }
    ++m.buffer_counter;
    m.freq_counter_player = 0;
    // Carries the remainder between samples: at 44100 Hz, starting from 0, the first interval is
    // 41 cycles and leaves 34653, which makes the next one 40.
    while (m.freq_counter_player_add < kMachineCyclesPerSecond) {
      ++m.freq_counter_player;
      m.freq_counter_player_add += static_cast<int32_t>(pokey.SampleRate);
    }
    m.freq_counter_player_add -= kMachineCyclesPerSecond;
  }
}

void ExpectStateMatches(const PokeyState& pokey, const Model& m, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(pokey.CyclesCounter, m.cycles_counter);
  EXPECT_EQ(pokey.FreqCounterPlayer, m.freq_counter_player);
  EXPECT_EQ(pokey.FreqCounterPlayerAdd, m.freq_counter_player_add);
  EXPECT_EQ(pokey.BufferCounter, m.buffer_counter);
  for (int k = 0; k < pokey.NumberOfPokeys; ++k) {
    EXPECT_EQ(pokey.Poly4Counter[k], m.poly4_counter[k]) << k;
    EXPECT_EQ(pokey.Poly5Counter[k], m.poly5_counter[k]) << k;
    EXPECT_EQ(pokey.PokeySample[k], m.pokey_sample[k]) << k;
  }
  for (int c = 0; c < pokey.NumberOfChannels; ++c) {
    EXPECT_EQ(pokey.ChannelState[c], m.state[c]) << c;
    EXPECT_EQ(pokey.FreqCounterChannel[c], m.counter[c]) << c;
    // The model's count runs on past the ramp's end, while the state's stops at kSmoothSteps.
    EXPECT_EQ(pokey.FreqCounterChannelPast[c], std::min(m.past[c], kSmoothSteps)) << c;
    EXPECT_EQ(pokey.WaveFrom[c], m.from[c]) << c;
    EXPECT_EQ(pokey.WaveTo[c], m.to[c]) << c;
  }
}
