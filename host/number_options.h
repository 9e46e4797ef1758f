// Every numeric option of kelmar is read here: a finite number within what the option can mean,
// or a refusal on the command line that names the option and its range. NaN and the infinities
// pass no comparison that a range check makes, and a value past the range would wrap or
// saturate where it is used (an int of milliseconds, a count of frames), so neither gets that far.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <limits>
#include <string>

// The max of a range that any finite number keeps to.
constexpr double kNoUpperBound = std::numeric_limits<double>::max();

struct RealRange {
  double min;
  double max;
  const char* unit;  // after the range in messages and help: "seconds"; empty for none
};

struct WholeRange {
  int64_t min;
  int64_t max;
  const char* unit;
};

// A number with a fraction, as strtod reads it: decimal or hexadecimal, with an exponent.
CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, double& value,
                             const std::string& description, const RealRange& range);
// A whole number in decimal.
CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, int64_t& value,
                             const std::string& description, const WholeRange& range);
CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, int& value,
                             const std::string& description, const WholeRange& range);

// The words of a refusal, after the option's name: "1e9 is not a number from 0 to 2147483
// (seconds)"; empty when the text is a number in the range. For the tests.
std::string RealOptionProblem(const std::string& text, const RealRange& range);
std::string WholeOptionProblem(const std::string& text, const WholeRange& range);
