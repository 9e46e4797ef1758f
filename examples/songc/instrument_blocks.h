// "instrument NUMBER [NAME]" blocks: the number, the name and the settings lines, which each
// format reads in its own way (tmc_instrument, mpt_instrument).
#pragma once
#include <string>
#include <vector>

#include "source_text.h"

struct InstrumentSource {
  int line = 0;
  int number = 0;
  std::string name;
  std::vector<SourceLine> settings;
};

// Every instrument block of the file; numbers must be unique and at most max_number.
std::vector<InstrumentSource> ReadInstruments(const SourceFile& file, int max_number);

// An envelope step token "BODY[/COMMAND[=VALUE]][xCOUNT]" split into its parts.
struct StepToken {
  std::string body;   // the hex digits of the step, with a trailing '*' for TMC
  int command = 0;    // 0: none written
  std::string value;  // the command's value as written, empty when none
  int count = 1;      // how many steps this token stands for
};
StepToken SplitStepToken(const std::string& path, int line, const std::string& token);
