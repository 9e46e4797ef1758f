// The emulator alone on a busy stereo register set, with a 50 Hz player timer that rewrites
// every register as playback does, in a state of its own with a fresh generator. Reports time per
// output frame and audio seconds per CPU second ("x_real_time"); the busy set also with every
// fast path off, the plain event loop, for what the paths save. pokey_bench --compare
// OLD_POKEY_BENCH [--runs N] runs another build's pokey_bench and this one on each register set,
// interleaved, and prints old / new nanoseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../pokey/pokey_fast_paths.h"  // the emulator's own, for the plain loop's figure
#include "bench_compare.h"
#include "pokey.h"
#include "song_random.h"

namespace {

uint8_t buffer[576 * 4];

struct Channel {
  uint8_t audf;
  uint8_t audc;
};

struct RegisterSet {
  uint8_t audctl[2];
  Channel channels[8];
};

// Chip 0: channels 0 and 1 joined on the machine clock (a 16-bit bass), channel 2 filtering
// channel 0, channel 3 on 5-bit noise. Chip 1: channel 6 on the machine clock, channel 7
// filtering channel 5, 4-bit, pure and random noise. Pitches as songs use them.
constexpr RegisterSet kBusy = {{0x50 | 0x04, 0x20 | 0x02},
                               {{0x34, 0xAA},
                                {0x05, 0xAA},
                                {0x50, 0xA8},
                                {0x20, 0x26},
                                {0x40, 0xC9},
                                {0x60, 0x8A},
                                {0xC0, 0xA7},
                                {0x61, 0x06}}};

// The same with every divider near its fastest: the machine-clocked channel flips every
// 52 cycles, so nearly every sample falls inside one of its ramps.
constexpr RegisterSet kExtreme = {{0x50 | 0x04, 0x20 | 0x02},
                                  {{0x34, 0xAA},
                                   {0x02, 0xAA},
                                   {0x10, 0xA8},
                                   {0x08, 0x26},
                                   {0x10, 0xC9},
                                   {0x08, 0x8A},
                                   {0x30, 0xA7},
                                   {0x10, 0x06}}};

void WriteRegisters(PokeyState& pokey, const RegisterSet& set) {
  for (uint8_t chip = 0; chip < 2; ++chip) SetAUDCTL(pokey, chip, set.audctl[chip]);
  for (uint8_t c = 0; c < 8; ++c) SoundFC(pokey, c, set.channels[c].audf, set.channels[c].audc);
}

void Emulate(benchmark::State& state, const RegisterSet& set, uint32_t paths = kAllFastPaths) {
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  PokeyState* const pokey = NewPokeyState(&random);
  if (pokey == nullptr) {
    state.SkipWithError("out of memory");
    return;
  }
  SetFastPaths(*pokey, paths);
  InitPokey(*pokey, 44100, 2);
  SetExternalBuffer(*pokey, buffer, 576, kMixStereo);
  SetBufferCounter(*pokey, 0);
  SetCyclesCounter(*pokey, 0);
  int64_t frames = 0;
  for (auto _ : state) {
    while (EmulatePokeys(*pokey) == kPlayerCallDue) {
      WriteRegisters(*pokey, set);
      SetCyclesCounter(*pokey, kMachineCyclesPerSecond / 50);
    }
    SetBufferCounter(*pokey, 0);
    frames += 576;
    benchmark::DoNotOptimize(buffer);
  }
  DeletePokeyState(pokey);
  state.SetItemsProcessed(frames);
  // Seconds per 1e9 frames: nanoseconds per frame.
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

void BM_EmulateBusyStereo(benchmark::State& state) {
  Emulate(state, kBusy);
}
void BM_EmulateExtremeStereo(benchmark::State& state) {
  Emulate(state, kExtreme);
}
void BM_EmulateBusyStereoPlainLoop(benchmark::State& state) {
  Emulate(state, kBusy, kNoFastPaths);
}
BENCHMARK(BM_EmulateBusyStereo)->MinTime(2.0);
BENCHMARK(BM_EmulateExtremeStereo)->MinTime(2.0);
BENCHMARK(BM_EmulateBusyStereoPlainLoop)->MinTime(2.0);

// The ns_per_frame counter of the one benchmark a run selects, from its JSON report.
bool NanosecondsPerFrame(const std::vector<std::string>& command, double* nanoseconds) {
  std::string report;
  if (!RunCommand(command, &report)) return false;
  const size_t at = report.find("\"ns_per_frame\":");
  return at != std::string::npos && std::sscanf(report.c_str() + at + 15, "%lf", nanoseconds) == 1;
}

int CompareBenchmarks(const CompareArgs& args) {
  std::vector<CompareCase> cases;
  for (const char* name : {"BM_EmulateBusyStereo", "BM_EmulateExtremeStereo"}) {
    const auto run = [&](const std::string& binary) {
      return std::vector<std::string>{binary, std::string("--benchmark_filter=^") + name + "(/|$)",
                                      "--benchmark_format=json"};
    };
    cases.push_back({name, run(args.old_binary), run(OwnBinary())});
  }
  return CompareBuilds(cases, args.runs, "ns/frame", NanosecondsPerFrame);
}

}  // namespace

int main(int argc, char** argv) {
  if (CompareArgs compare; ParseCompareArgs(argc, argv, &compare)) {
    return CompareBenchmarks(compare);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
