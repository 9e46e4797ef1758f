/*
 * Collects the instrument blocks of a source, checking number and name but passing the settings
 * lines on unread, and splits single envelope step tokens into text and numbers. The step body and
 * the command's value stay text.
 */
#include "instrument_blocks.h"

#include <cctype>
#include <set>

#include "source_error.h"
#include "source_values.h"

std::vector<InstrumentSource> ReadInstruments(const SourceFile& file, int max_number) {
  std::vector<InstrumentSource> instruments;
  std::set<int> numbers;
  for (const SourceBlock& block : file.blocks) {
    const SourceLine& head = block.head;
    if (head.tokens[0] != "instrument") continue;
    if (head.tokens.size() < 2 || head.tokens.size() > 3)
      FailAt(file.path, head.number, "write 'instrument NUMBER [NAME]'");
    InstrumentSource instrument;
    instrument.line = head.number;
    instrument.number =
        ParseNumber(ValueSite{file.path, head.number}, head.tokens[1], 0, max_number);
    if (head.tokens.size() == 3) instrument.name = head.tokens[2];
    // insert reports false when the number is already in the set, which is how a repeated
    // definition shows.
    if (!numbers.insert(instrument.number).second)
      FailAt(file.path, head.number, "instrument " + head.tokens[1] + " is defined twice");
    instrument.settings = block.body;
    instruments.push_back(std::move(instrument));
  }
  return instruments;
}

StepToken SplitStepToken(const std::string& path, int line, const std::string& token) {
  StepToken step;
  std::string rest = token;
  const size_t x = rest.rfind('x');
  // The count is cut off first so that it cannot end up in the body or value: "a8/3=12x4" gives
  // count 4, then body "a8", command 3 and value "12". An 'x' not followed by digits alone stays
  // in the text.
  if (x != std::string::npos && x + 1 < rest.size()) {
    bool digits = true;
    for (size_t i = x + 1; i < rest.size(); ++i)
      digits = digits && std::isdigit(static_cast<unsigned char>(rest[i])) != 0;
    if (digits) {
      step.count = ParseNumber(ValueSite{path, line}, rest.substr(x + 1), 1, 64);
      rest.erase(x);
    }
  }
  const size_t slash = rest.find('/');
  step.body = rest.substr(0, slash);
  if (slash != std::string::npos) {
    const std::string command = rest.substr(slash + 1);
    const size_t equals = command.find('=');
    step.command = ParseNumber(ValueSite{path, line}, command.substr(0, equals), 1, 15);
    if (equals != std::string::npos) step.value = command.substr(equals + 1);
  }
  return step;
}
