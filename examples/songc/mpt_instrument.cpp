/*
 * Packs the settings of one instrument into its 48-byte record. A first pass over the settings
 * reserves the filter offset, a second fills the record's bytes and collects envelope steps, and
 * only then are the steps padded to 16 and their command values assigned to parameter slots. That
 * order matters because slot 0 must be claimed before commands compete for the eight slots. The
 * base pitch comes from the instrument or, failing that, from its frequency table.
 */
#include "mpt_instrument.h"

#include <vector>

#include "source_error.h"
#include "source_values.h"

namespace {

constexpr int kSteps = 16;

// One envelope step before slots are assigned: it still carries the command's value itself, which
// the record replaces with a slot number.
struct Step {
  uint8_t sound = 0;  // distortion and volume
  int command = 0;
  int value = 0;
};

// The 8 command parameters; slot 0 doubles as the filter note offset.
struct ParamSlots {
  // Entries from 'used' upward are free and hold zero.
  std::array<int, 8> value{};
  int used = 0;
  bool filter_reserved = false;

  // Returns the slot holding the value, adding it if it is new, so equal values share a slot.
  // Values 5, 0, 5 get slots 0, 1, 0 when nothing is reserved. Only a ninth distinct value fails.
  int Slot(const std::string& path, int line, int wanted) {
    for (int s = 0; s < used; ++s)
      if (value[s] == wanted) return s;
    if (used == 8) FailAt(path, line, "the instrument uses more than 8 command values");
    value[used] = wanted;
    return used++;
  }
};

// Appends to the steps already read, so several 'env' lines of an instrument join into one
// envelope.
void ReadEnvelope(const std::string& path, const SourceLine& line, std::vector<Step>& steps) {
  const ValueSite site{path, line.number};
  for (size_t i = 1; i < line.tokens.size(); ++i) {
    const StepToken token = SplitStepToken(path, line.number, line.tokens[i]);
    int sound = 0;
    if (!TryParseHex(token.body, 2, sound))
      FailAt(path, line.number,
             "an envelope step starts with two hex digits: '" + line.tokens[i] + "'");
    Step step;
    step.sound = static_cast<uint8_t>(sound);
    step.command = token.command;
    // Reducing to a byte lets -1 and 255 count as the same value and share a slot. A command
    // without a value uses 0, which needs a slot like any other.
    step.value = token.value.empty() ? 0 : ParseNumber(site, token.value, -128, 255) & 0xff;
    for (int k = 0; k < token.count; ++k) steps.push_back(step);
  }
}

}  // namespace

MptInstrument BuildMptInstrument(const std::string& path, const InstrumentSource& source,
                                 const std::array<MptFreqTable, 4>& tables) {
  MptInstrument instrument;
  instrument.number = source.number;
  std::array<uint8_t, 48>& r = instrument.record;
  std::vector<Step> steps;
  ParamSlots params;
  int table = 0;
  bool base_given = false;
  // The filter offset claims slot 0 before any command value does.
  for (const SourceLine& line : source.settings) {
    if (line.tokens[0] != "filter") continue;
    if (line.tokens.size() != 2) FailAt(path, line.number, "write 'filter OFFSET'");
    // Setting 'used' to 1 along with the value makes slot 0 visible to Slot(), so a command with
    // the same value may share it while others start at slot 1.
    params.value[0] = ParseNumber(ValueSite{path, line.number}, line.tokens[1], -128, 255) & 0xff;
    params.used = 1;
    params.filter_reserved = true;
  }
  for (const SourceLine& line : source.settings) {
    const ValueSite site{path, line.number};
    const std::vector<std::string>& t = line.tokens;
    const std::string& key = t[0];
    auto need = [&](size_t lo, size_t hi) { RequireValueCount(path, line, lo, hi); };
    if (key == "env") {
      ReadEnvelope(path, line, steps);
    } else if (key == "arp") {
      need(1, 4);
      for (size_t i = 1; i < t.size(); ++i)
        r[0x24 + i - 1] = static_cast<uint8_t>(ParseNumber(site, t[i], -128, 255));
    } else if (key == "effect") {
      if (t.size() != 3 && !(t.size() == 5 && t[3] == "delay"))
        FailAt(path, line.number, "write 'effect TYPE PARAM [delay FRAMES]'");
      const int type = ParseNumber(site, t[1], 0, 7);
      const int param = ParseNumber(site, t[2], 0, 15);
      // The type goes into the high nibble: type 5 with parameter 3 gives 0x53.
      r[0x20] = static_cast<uint8_t>(type << 4 | param);
      if (t.size() == 5) {
        const int frames = ParseNumber(site, t[4], 0, 28);
        if (frames % 4 != 0) FailAt(path, line.number, "the effect delay counts in 4 frames");
        // Byte 0x21 is shared: the low three bits hold the delay in units of 4 frames, the bits
        // from 4 up the table number. Each setting masks out only its own part, so they may come
        // in either order. Delay 12 with table 2 gives 0x23.
        r[0x21] = static_cast<uint8_t>((r[0x21] & 0xf8) | frames / 4);
      }
    } else if (key == "filter") {
      // read above
    } else if (key == "audctl") {
      need(1, 1);
      r[0x23] = static_cast<uint8_t>(ParseNumber(site, t[1], 0, 255));
    } else if (key == "decay") {
      need(1, 1);
      r[0x22] = static_cast<uint8_t>(ParseNumber(site, t[1], 0, 255));
    } else if (key == "table") {
      need(1, 1);
      table = ParseNumber(site, t[1], 0, 3);
      r[0x21] = static_cast<uint8_t>((r[0x21] & 0x07) | table << 4);
    } else if (key == "base") {
      need(1, 1);
      instrument.base_midi = ParseNote(site, t[1]);
      base_given = true;
    } else {
      FailAt(path, line.number, "unknown instrument setting '" + key + "'");
    }
  }
  // Checked after the loop because an instrument without a 'table' setting uses table 0, which
  // must be defined too.
  if (!tables[table].defined)
    FailAt(path, source.line, "frequency table " + std::to_string(table) + " is not defined");
  if (!base_given) instrument.base_midi = tables[table].base_midi;
  if (steps.empty()) FailAt(path, source.line, "the instrument has no 'env'");
  // The count is taken after repeats are expanded, so a step with x17 fails here.
  if (steps.size() > kSteps) FailAt(path, source.line, "an MPT envelope has 16 steps at most");
  // An instrument that filters reads slot 0 as its filter offset: keep it from the commands.
  if (!params.filter_reserved && (r[0x23] & 0x06) != 0) params.used = 1;
  // The padding carries no command, so a command on the last written step is not repeated through
  // the remaining steps.
  const Step hold{steps.back().sound, 0, 0};
  while (steps.size() < kSteps) steps.push_back(hold);
  for (int k = 0; k < kSteps; ++k) {
    const Step& step = steps[k];
    int slot = 0;
    // Steps without a command take no slot and leave the slot bits at 0.
    if (step.command != 0) slot = params.Slot(path, source.line, step.value);
    r[2 * k] = step.sound;
    // The slot sits in the top three bits and the command below: slot 2 with command 5 gives 0x45.
    r[2 * k + 1] = static_cast<uint8_t>(slot << 5 | step.command);
  }
  // Must follow the step loop, which is what fills the slots.
  for (int s = 0; s < 8; ++s) r[0x28 + s] = static_cast<uint8_t>(params.value[s]);
  return instrument;
}
