/*
 * Builds an instrument's 80-byte record from its setting lines. BuildTmcInstrument handles the
 * settings in source order and writes most of them straight into the record, but collects envelope
 * steps in a list, because several "env" lines add up and the length is known only at the end. It
 * then checks that list, pads it to 21 steps and copies it to the front of the record. Settings
 * that are not given leave their bytes at 0.
 */
#include "tmc_instrument.h"

#include <vector>

#include "source_error.h"
#include "source_values.h"

namespace {

constexpr int kSteps = 21;
const char* const kEffectNames[8] = {"none",  "vibrato",   "swing",  "noteswing",
                                     "slide", "noteslide", "detune", "swell"};

struct Step {
  uint8_t b0 = 0, b1 = 0, b2 = 0;
};

// Names are tried first; other tokens must be a number from 0 to 7, the index of the name in the
// table.
int ParseEffectType(const ValueSite& site, const std::string& token) {
  for (int type = 0; type < 8; ++type)
    if (token == kEffectNames[type]) return type;
  return ParseNumber(site, token, 0, 7);
}

void ReadEnvelope(const std::string& path, const SourceLine& line, std::vector<Step>& steps) {
  const ValueSite site{path, line.number};
  for (size_t i = 1; i < line.tokens.size(); ++i) {
    StepToken token = SplitStepToken(path, line.number, line.tokens[i]);
    bool alternate = false;
    // The '*' has to come off before the hex check, which accepts exactly three digits.
    if (!token.body.empty() && token.body.back() == '*') {
      alternate = true;
      token.body.pop_back();
    }
    int sound = 0;
    if (!TryParseHex(token.body, 3, sound))
      FailAt(path, line.number,
             "an envelope step starts with three hex digits: '" + line.tokens[i] + "'");
    // The command has three bits, 4 to 6 of the second byte; 8 would run into the 0x80 bit of the
    // alternate flag.
    if (token.command > 7) FailAt(path, line.number, "TMC frequency commands are 1 to 7");
    // The range admits both signed and unsigned spelling of a byte: -1 and 255 are both stored as
    // 0xff.
    const int value = token.value.empty() ? 0 : ParseNumber(site, token.value, -128, 255);
    Step step;
    // With sound a8f, '*', command 2 and value 5 the step becomes a8 af 05: the first two digits,
    // then 0x80 | 0x20 | 0x0f, then the value.
    step.b0 = static_cast<uint8_t>(sound >> 4);  // distortion, primary
    step.b1 = static_cast<uint8_t>((alternate ? 0x80 : 0) | token.command << 4 | (sound & 0xf));
    step.b2 = static_cast<uint8_t>(value);
    for (int k = 0; k < token.count; ++k) steps.push_back(step);
  }
}

}  // namespace

TmcInstrument BuildTmcInstrument(const std::string& path, const InstrumentSource& source) {
  TmcInstrument instrument;
  instrument.number = source.number;
  std::array<uint8_t, 80>& r = instrument.record;
  std::vector<Step> steps;
  for (const SourceLine& line : source.settings) {
    const ValueSite site{path, line.number};
    const std::vector<std::string>& t = line.tokens;
    const std::string& key = t[0];
    auto need = [&](size_t lo, size_t hi) { RequireValueCount(path, line, lo, hi); };
    if (key == "env") {
      ReadEnvelope(path, line, steps);
    } else if (key == "arp") {
      int offsets = 0;
      int speed = 1;
      bool back = false;
      for (size_t i = 1; i < t.size(); ++i) {
        if (t[i] == "back") {
          // A "speed" at the end of the line has no value to take, so it falls through to
          // ParseNumber and is refused as not a number.
          back = true;
        } else if (t[i] == "speed" && i + 1 < t.size()) {
          speed = ParseNumber(site, t[++i], 1, 16);
        } else {
          if (offsets == 8) FailAt(path, line.number, "a transpose table has 8 entries at most");
          // The table starts at 0x3f = 3 * 21, right behind the envelope, and its eight bytes end
          // at 0x46.
          r[0x3f + offsets++] = static_cast<uint8_t>(ParseNumber(site, t[i], -128, 255));
        }
      }
      if (offsets == 0) FailAt(path, line.number, "'arp' needs at least one offset");
      // Count and speed are stored less one, so that 8 fits three bits and 16 fits four. "arp 0 4
      // 7 speed 2 back" gives 0x80 | 0x20 | 0x01 = 0xa1.
      r[0x4f] = static_cast<uint8_t>((back ? 0x80 : 0) | (offsets - 1) << 4 | (speed - 1));
    } else if (key == "effect") {
      need(2, 6);
      const int type = ParseEffectType(site, t[1]);
      const int param = ParseNumber(site, t[2], -15, 15);
      // The parameter is stored as sign and magnitude, not two's complement: type 1 with -3 gives
      // 0x80 | 0x10 | 0x03 = 0x93.
      r[0x4c] =
          static_cast<uint8_t>((param < 0 ? 0x80 : 0) | type << 4 | (param < 0 ? -param : param));
      for (size_t i = 3; i + 1 < t.size(); i += 2) {
        if (t[i] == "delay") {
          r[0x4d] = static_cast<uint8_t>(ParseNumber(site, t[i + 1], 0, 255));
        } else if (t[i] == "tempo") {
          // This byte is shared with "table", which owns the top two bits. Each setting masks in
          // its own part, so they may come in either order.
          r[0x4e] = static_cast<uint8_t>((r[0x4e] & 0xc0) | ParseNumber(site, t[i + 1], 0, 63));
        } else {
          FailAt(path, line.number, "'effect' takes 'delay N' and 'tempo N'");
        }
      }
      // The loop above reads pairs and passes over a last word without a value, as in "effect 1 2
      // delay"; the even token count reveals it.
      if (t.size() % 2 == 0) FailAt(path, line.number, "'effect' takes 'delay N' and 'tempo N'");
    } else if (key == "filter") {
      need(1, 1);
      r[0x47] = static_cast<uint8_t>(ParseNumber(site, t[1], -128, 255));
    } else if (key == "audctl") {
      if (t.size() != 2 && !(t.size() == 4 && t[2] == "alt"))
        FailAt(path, line.number, "write 'audctl VALUE [alt VALUE]'");
      r[0x48] = static_cast<uint8_t>(ParseNumber(site, t[1], 0, 255));
      if (t.size() == 4) r[0x49] = static_cast<uint8_t>(ParseNumber(site, t[3], 0, 255));
    } else if (key == "decay") {
      need(1, 2);
      r[0x4a] = static_cast<uint8_t>(ParseNumber(site, t[1], 0, 255));
      // With one value the secondary volume decays like the primary.
      r[0x4b] = static_cast<uint8_t>(ParseNumber(site, t.size() == 3 ? t[2] : t[1], 0, 255));
    } else if (key == "table") {
      need(1, 1);
      r[0x4e] = static_cast<uint8_t>((r[0x4e] & 0x3f) | ParseNumber(site, t[1], 0, 3) << 6);
    } else if (key == "base") {
      need(1, 1);
      instrument.base_midi = ParseNote(site, t[1]);
    } else {
      FailAt(path, line.number, "unknown instrument setting '" + key + "'");
    }
  }
  // Must come before the padding, which reads steps.back().
  if (steps.empty()) FailAt(path, source.line, "the instrument has no 'env'");
  if (steps.size() > kSteps) FailAt(path, source.line, "a TMC envelope has 21 steps at most");
  // Mask 0x8f clears the command bits but keeps the alternate flag and the secondary volume, so
  // padding holds the sound without repeating the command.
  const Step hold{steps.back().b0, static_cast<uint8_t>(steps.back().b1 & 0x8f), 0};
  while (steps.size() < kSteps) steps.push_back(hold);
  for (int k = 0; k < kSteps; ++k) {
    r[3 * k] = steps[k].b0;
    r[3 * k + 1] = steps[k].b1;
    r[3 * k + 2] = steps[k].b2;
  }
  return instrument;
}
