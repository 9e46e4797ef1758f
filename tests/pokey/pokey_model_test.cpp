// The event loop against a plain model of it: countdowns decremented at every pass, one event
// per pass, every present level worked out from the ramp formula. The model runs each call
// from a copy of the emulator's globals; afterwards the two must agree on the result, the
// frames written and every global. Random register sets cover noise at the shortest
// dividers, joined pairs, filters and volume-only writes, at sample rates whose intervals
// are longer and shorter than a level ramp.
#include <cstdint>
#include <string>
#include <vector>

#include "pokey_fixture.h"

namespace {

struct Model {
  int32_t cycles_counter, freq_counter_player, freq_counter_player_add;
  uint32_t poly4_counter[kMaxPokeys], poly5_counter[kMaxPokeys];
  uint8_t state[kMaxChannels];
  int32_t counter[kMaxChannels], past[kMaxChannels], from[kMaxChannels], to[kMaxChannels];
  uint16_t buffer_counter;
  uint32_t pokey_sample[kMaxPokeys];
};

Model FromGlobals() {
  Model m{};
  m.cycles_counter = CyclesCounter;
  m.freq_counter_player = FreqCounterPlayer;
  m.freq_counter_player_add = FreqCounterPlayerAdd;
  for (int k = 0; k < kMaxPokeys; ++k) {
    m.poly4_counter[k] = Poly4Counter[k];
    m.poly5_counter[k] = Poly5Counter[k];
    m.pokey_sample[k] = PokeySample[k];
  }
  for (int c = 0; c < kMaxChannels; ++c) {
    m.state[c] = ChannelState[c];
    m.counter[c] = FreqCounterChannel[c];
    m.past[c] = FreqCounterChannelPast[c];
    m.from[c] = WaveFrom[c];
    m.to[c] = WaveTo[c];
  }
  m.buffer_counter = BufferCounter;
  return m;
}

int32_t ModelLevel(const Model& m, int c) {
  if (m.past[c] >= kSmoothSteps) return m.to[c];
  const int32_t diff =
      static_cast<int32_t>(static_cast<uint32_t>(m.to[c]) - static_cast<uint32_t>(m.from[c]));
  return static_cast<int32_t>(static_cast<double>(m.from[c]) +
                              static_cast<double>(diff) *
                                  static_cast<double>(SmoothTable[m.past[c]]));
}

void ModelRamp(Model& m, int c, int32_t target) {
  m.from[c] = ModelLevel(m, c);
  m.past[c] = 0;
  m.to[c] = target;
}

bool Has(const uint8_t* table, int c) {
  return (table[c & 3] & AUDCTL[c >> 2]) != 0;
}

void ModelChannelEvent(Model& m, int c, int& next_draw, const std::vector<int>& draws) {
  const int k = c >> 2;
  const uint32_t poly4 = (Poly4Value >> ((m.poly4_counter[k] + (c & 3)) % 15)) & 1;
  const uint32_t poly5 = (Poly5Value >> ((m.poly5_counter[k] + (c & 3)) % 31)) & 1;
  // Past the end of the script a draw gives 0, as the scripted rand() does.
  auto random_bit = [&] {
    const size_t at = static_cast<size_t>(next_draw++);
    return at < draws.size() ? static_cast<uint32_t>(draws[at]) & 1 : 0u;
  };
  bool flips = false;
  switch (AUDC[c] & 0xF0) {
    case 0x00:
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
    ModelRamp(m, c, m.state[c] ? static_cast<int32_t>((AUDC[c] & 15u) << 26) : 0);
  }
  if (Has(AudctlTableFiltering, c) && m.state[c - 2] == 1) {
    m.state[c - 2] = 0;
    ModelRamp(m, c - 2, 0);
  }
  m.counter[c] = FreqCounterChannelAdd[c];
  if (Has(AudctlTableJoinHi, c)) m.counter[c - 1] = FreqCounterChannelAddJoin[c - 1];
}

int16_t Converted16(uint32_t sum) {
  return static_cast<int16_t>((sum - 0x80000000u) >> 16);
}

// One call of the loop on the model; frames go to `out` in the selected mixer's layout.
uint8_t ModelEmulate(Model& m, uint8_t mode, std::vector<int16_t>& out, int& next_draw,
                     const std::vector<int>& draws) {
  for (;;) {
    int32_t t = m.cycles_counter;
    int source = -2;  // the player timer; -1 the sample clock; else a channel
    if (m.freq_counter_player <= t) t = m.freq_counter_player, source = -1;
    for (int c = NumberOfChannels - 1; c >= 0; --c) {
      if (m.counter[c] <= t) t = m.counter[c], source = c;
    }
    for (int c = 0; c < NumberOfChannels; ++c) m.counter[c] -= t, m.past[c] += t;
    m.freq_counter_player -= t;
    m.cycles_counter -= t;
    for (int k = 0; k < NumberOfPokeys; ++k) {
      m.poly4_counter[k] = (m.poly4_counter[k] + static_cast<uint32_t>(t)) % 15;
      m.poly5_counter[k] = (m.poly5_counter[k] + static_cast<uint32_t>(t)) % 31;
    }
    if (source == -2) return kPlayerCallDue;
    if (source >= 0) {
      ModelChannelEvent(m, source, next_draw, draws);
      continue;
    }
    if (m.buffer_counter >= BufferSize) return kBufferFull;
    for (int k = 0; k < kMaxPokeys; ++k) m.pokey_sample[k] = 0;
    for (int c = 0; c < NumberOfChannels; ++c) {
      m.pokey_sample[c >> 2] += static_cast<uint32_t>(ModelLevel(m, c));
    }
    const size_t at = m.buffer_counter;
    if (mode == kMixStereo) {
      out[2 * at] = Converted16(m.pokey_sample[0]);
      out[2 * at + 1] = Converted16(m.pokey_sample[1]);
    } else if (mode == kMixMono) {
      out[at] = Converted16(m.pokey_sample[0]);
    } else {
      out[at] = Converted16((m.pokey_sample[0] >> 1) + (m.pokey_sample[1] >> 1));
    }
    ++m.buffer_counter;
    m.freq_counter_player = 0;
    while (m.freq_counter_player_add < kMachineCyclesPerSecond) {
      ++m.freq_counter_player;
      m.freq_counter_player_add += static_cast<int32_t>(SampleRate);
    }
    m.freq_counter_player_add -= kMachineCyclesPerSecond;
  }
}

void ExpectGlobalsMatch(const Model& m, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(CyclesCounter, m.cycles_counter);
  EXPECT_EQ(FreqCounterPlayer, m.freq_counter_player);
  EXPECT_EQ(FreqCounterPlayerAdd, m.freq_counter_player_add);
  EXPECT_EQ(BufferCounter, m.buffer_counter);
  for (int k = 0; k < NumberOfPokeys; ++k) {
    EXPECT_EQ(Poly4Counter[k], m.poly4_counter[k]) << k;
    EXPECT_EQ(Poly5Counter[k], m.poly5_counter[k]) << k;
    EXPECT_EQ(PokeySample[k], m.pokey_sample[k]) << k;
  }
  for (int c = 0; c < NumberOfChannels; ++c) {
    EXPECT_EQ(ChannelState[c], m.state[c]) << c;
    EXPECT_EQ(FreqCounterChannel[c], m.counter[c]) << c;
    EXPECT_EQ(FreqCounterChannelPast[c], std::min(m.past[c], kSmoothSteps)) << c;
    EXPECT_EQ(WaveFrom[c], m.from[c]) << c;
    EXPECT_EQ(WaveTo[c], m.to[c]) << c;
  }
}

// A small generator of its own, so the register sets do not touch rand().
struct Lcg {
  uint32_t x;
  uint32_t Next(uint32_t bound) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % bound;
  }
};

// Registers as songs write them, weighted towards what is hardest for the loop: noise and
// fast dividers, joins, filters, machine-clocked channels and volume-only writes.
// With `resting`, about half the channels are then left at volume 0 as players leave unused
// channels (AUDF 0 and AUDC 0, which draws at every event at the shortest period) or at volume
// 0 on other distortions or in volume-only mode, beside the sounding ones: at rest, such a
// channel flips without a level change, and a volume-only one that filters or restarts no
// other channel has events that change nothing, also when it is itself filtered or restarted.
void WriteRandomRegisters(Lcg& lcg, bool resting) {
  static constexpr uint8_t kDistortions[] = {0x00, 0x00, 0x80, 0x80, 0x20, 0x40,
                                             0xA0, 0xA0, 0xC0, 0xE0, 0x10, 0x60};
  for (uint8_t k = 0; k < NumberOfPokeys; ++k) {
    SetAUDCTL(k, static_cast<uint8_t>(lcg.Next(4) == 0 ? 0 : lcg.Next(256)));
  }
  for (uint8_t c = 0; c < NumberOfChannels; ++c) {
    const uint32_t speed = lcg.Next(3);
    const uint8_t audf = static_cast<uint8_t>(speed == 0 ? lcg.Next(4) : lcg.Next(256));
    const uint8_t audc =
        static_cast<uint8_t>(kDistortions[lcg.Next(sizeof kDistortions)] | lcg.Next(16));
    SoundFC(c, audf, audc);
    if (resting && lcg.Next(2) == 0) {
      static constexpr uint8_t kResting[] = {0x00, 0x00, 0x80, 0xA0, 0x20, 0x10, 0x90};
      SoundFC(c, static_cast<uint8_t>(lcg.Next(3) == 0 ? lcg.Next(256) : 0),
              kResting[lcg.Next(sizeof kResting)]);
    }
  }
}

struct ModelCase {
  uint32_t rate;
  uint8_t chips;
  uint8_t mode;
  uint16_t frames;
  bool resting = false;  // many channels at volume 0 (see WriteRandomRegisters)
};

class ModelTest : public PokeyTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelTest, LoopMatchesThePlainModelCallForCall) {
  const ModelCase& param = GetParam();
  std::vector<int> draws(1 << 20);
  Lcg lcg{param.rate * 31u + param.chips * 7u + param.mode};
  for (int& draw : draws) draw = static_cast<int>(lcg.Next(1u << 15));

  ScriptRand({});
  InitPokey(param.rate, param.chips);
  const size_t samples_per_frame = param.mode == kMixStereo ? 2 : 1;
  std::vector<int16_t> frames(param.frames * samples_per_frame);
  std::vector<int16_t> expected(frames.size());
  SetExternalBuffer(reinterpret_cast<uint8_t*>(frames.data()), param.frames, param.mode);
  SetBufferCounter(0);
  SetCyclesCounter(0);
  for (uint8_t c = 0; c < NumberOfChannels; ++c) SoundFC(c, 100, 0);
  ScriptRand(draws);
  int model_draws = 0;

  for (int call = 0; call < 3000 && !HasFailure(); ++call) {
    Model model = FromGlobals();
    expected = frames;
    const uint8_t want = ModelEmulate(model, param.mode, expected, model_draws, draws);
    const uint8_t got = EmulatePokeys();
    const std::string where = "call " + std::to_string(call);
    ASSERT_EQ(got, want) << where;
    ASSERT_EQ(RandDraws(), model_draws) << where;
    ExpectGlobalsMatch(model, where);
    ASSERT_EQ(frames, expected) << where;
    if (got == kPlayerCallDue) {
      WriteRandomRegisters(lcg, param.resting);
      // Player timers of every length, down to a few cycles, so calls end mid-ramp.
      const uint32_t kind = lcg.Next(4);
      SetCyclesCounter(static_cast<int32_t>(kind == 0   ? 1 + lcg.Next(60)
                                            : kind == 1 ? 1 + lcg.Next(2000)
                                                        : kMachineCyclesPerSecond / 50));
    } else {
      SetBufferCounter(0);
    }
  }
}

// 44100 Hz gives intervals of 40 and 41 cycles, one ramp or more; 48000 Hz and above give
// intervals shorter than a ramp, so a ramp is seen by several samples. At 44100 Hz the groups
// of channels that draw nothing run apart from the event loop for calls of up to 1024 frames:
// buffers of 1024 and 1025 frames take that limit and the one past it.
constexpr ModelCase kModelCases[] = {
    {44100, 2, kMixStereo, 1024},      {44100, 1, kMixMono, 1025},
    {44100, 2, kMixStereo, 576},       {44100, 1, kMixMono, 576},
    {44100, 2, kMixMonoMixed, 97},     {48000, 2, kMixStereo, 576},
    {96000, 1, kMixMono, 300},         {200000, 2, kMixStereo, 1000},
    {22050, 2, kMixStereo, 576},       {8000, 1, kMixMono, 50},
    {44336, 2, kMixStereo, 576},       {44337, 2, kMixStereo, 576},
    {1773446, 1, kMixMono, 4000},      {44100, 2, kMixStereo, 576, true},
    {44100, 1, kMixMono, 576, true},   {48000, 2, kMixMonoMixed, 97, true},
    {22050, 2, kMixStereo, 576, true}, {96000, 1, kMixMono, 300, true},
};

INSTANTIATE_TEST_SUITE_P(Rates, ModelTest, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& test) {
                           return std::to_string(test.param.rate) + "Hz_" +
                                  std::to_string(test.param.chips) + "chips_mode" +
                                  std::to_string(test.param.mode) + "_" +
                                  std::to_string(test.param.frames) + "frames" +
                                  (test.param.resting ? "_resting" : "");
                         });

}  // namespace
