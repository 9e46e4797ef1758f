/*
 * Turns the 'freq' directives of a source file into the four 64-entry divider tables of a song.
 * Raw tables are copied number by number, while pure and buzz tables are computed by converting
 * each semitone to a frequency and searching for the divider that comes closest. Tables that no
 * directive mentions stay undefined, and the instrument builder refuses to use them.
 */
#include "mpt_freq_tables.h"

#include <cmath>
#include <numeric>

#include "source_error.h"
#include "source_values.h"

namespace {

// About 63337.4 Hz.
constexpr double kBaseClock = 1773447.0 / 28.0;

double MidiHz(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Tries all 256 dividers and measures the error in octaves, so being sharp or flat by the same
// interval counts the same. Pitches out of reach end up at divider 0 or 255. A pure 440 Hz needs
// AUDF + 1 near 71.97, which gives 71.
uint8_t NearestDivider(double hz, double events_per_period, bool buzz) {
  int best = 0;
  double best_error = 1e9;
  for (int audf = 0; audf < 256; ++audf) {
    // For a 440 Hz buzz the ideal AUDF + 1 is about 9.6, but 9 and 10 share a factor with 15, so
    // 11 beats 8 and the result is 10.
    if (buzz && std::gcd(audf + 1, 15) != 1) continue;
    const double got = kBaseClock / (events_per_period * (audf + 1));
    const double error = std::fabs(std::log2(got / hz));
    if (error < best_error) {
      best_error = error;
      best = audf;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

// A pure tone flips at every channel event: two events per period.
uint8_t PureDivider(double hz) {
  return NearestDivider(hz, 2.0, false);
}
// The 4-bit pattern has 15 steps with an even number of flips: fifteen events per period.
uint8_t BuzzDivider(double hz) {
  return NearestDivider(hz, 15.0, true);
}

std::array<MptFreqTable, 4> ReadMptFreqTables(const SourceFile& file) {
  std::array<MptFreqTable, 4> tables;
  for (const SourceLine& line : file.directives) {
    if (line.tokens[0] != "freq") continue;
    const ValueSite site{file.path, line.number};
    const std::vector<std::string>& t = line.tokens;
    if (t.size() < 4) FailAt(file.path, line.number, "write 'freq K pure|buzz|raw NOTE ...'");
    MptFreqTable& table = tables[ParseNumber(site, t[1], 0, 3)];
    // The flag is set only here, so it also reveals a second directive for the same K.
    if (table.defined) FailAt(file.path, line.number, "table " + t[1] + " is defined twice");
    table.defined = true;
    table.base_midi = ParseNote(site, t[3]);
    if (t[2] == "raw") {
      // Four leading tokens ('freq', K, 'raw', NOTE) come before the 64 values, 68 in all.
      if (t.size() != 4 + 64) FailAt(file.path, line.number, "a raw table has 64 values");
      for (int n = 0; n < 64; ++n)
        table.values[n] = static_cast<uint8_t>(ParseNumber(site, t[4 + n], 0, 255));
    } else if (t[2] == "pure" || t[2] == "buzz") {
      if (t.size() != 4) FailAt(file.path, line.number, "write 'freq K " + t[2] + " NOTE'");
      for (int n = 0; n < 64; ++n) {
        // Entry 0 lies one semitone below the base: with base 48 the entries run from MIDI note 47
        // to 110.
        const double hz = MidiHz(table.base_midi + n - 1);
        table.values[n] = t[2] == "pure" ? PureDivider(hz) : BuzzDivider(hz);
      }
    } else {
      FailAt(file.path, line.number, "table kinds are pure, buzz and raw");
    }
  }
  return tables;
}
