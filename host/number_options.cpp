/*
 * Turns the text of a numeric option into a checked number. Every AddNumberOption goes through
 * AddChecked, which gives CLI11 two functions: a check that refuses bad text and a store that
 * reads the same text again. Both use the same reader, ReadReal or ReadWhole, so the number stored
 * is the number that was checked.
 */
#include "number_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "text_format.h"

namespace {

// The whole text, and nothing around it, as one finite number.
std::optional<double> ReadReal(const std::string& text) {
  // strtod skips leading spaces by itself, so " 5" would otherwise pass. The cast is needed
  // because isspace is undefined for negative char values.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return {};
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // Past the largest double strtod gives an infinity (and ERANGE); below the smallest, a
  // number that close to zero is taken as it rounds.
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return {};
  return value;
}

// Base 10 stops at the x of "0x10" and at the point of "1.5", so both are refused; ReadReal takes
// the first as 16.
std::optional<int64_t> ReadWhole(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return {};
  char* end = nullptr;
  // Past its range strtoll returns the nearest limit, which a range up to INT64_MAX would let
  // through; only ERANGE tells. Success does not clear errno, hence the reset.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno == ERANGE) return {};
  return static_cast<int64_t>(value);
}

// 17 significant digits tell any two doubles apart, and %g drops trailing zeros: 10 is shown as
// "10", not "10.000000".
std::string Shown(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string UnitText(const char* unit) {
  return unit != nullptr && unit[0] != '\0' ? std::string(" (") + unit + ")" : "";
}

// "from 0 to 10 (seconds)" for messages, and "0 to 10 (seconds)" for the help; "of 0 or more"
// and "0 or more" without an upper bound.
std::string RangeText(const std::string& low, const std::string& high, const char* unit,
                      bool for_help) {
  if (high.empty()) return (for_help ? "" : "of ") + low + " or more" + UnitText(unit);
  return (for_help ? "" : "from ") + low + " to " + high + UnitText(unit);
}

std::string RealRangeText(const RealRange& range, bool for_help) {
  // An empty upper text is what makes RangeText say "or more".
  return RangeText(Shown(range.min), range.max == kNoUpperBound ? "" : Shown(range.max), range.unit,
                   for_help);
}

std::string WholeRangeText(const WholeRange& range, bool for_help) {
  return RangeText(std::to_string(range.min), std::to_string(range.max), range.unit, for_help);
}

std::string Refusal(const std::string& text, const char* kind, const std::string& range_text) {
  return PathText(text) + " is not " + kind + " " + range_text;
}

// The value is captured by reference and must outlive the parse; the range is captured by copy,
// since callers pass temporaries. The cast to Number checks nothing, so a range given for an int
// must itself fit an int.
template <typename Number, typename Range, typename Read>
CLI::Option* AddChecked(CLI::App& command, const std::string& names, Number& value,
                        const std::string& description, const Range& range,
                        std::string (*problem)(const std::string&, const Range&), Read read,
                        const std::string& range_text) {
  CLI::Option* option = command.add_option_function<std::string>(
      names, [&value, read](const std::string& text) { value = static_cast<Number>(*read(text)); },
      description);
  // The check runs on the text before the function above, which therefore always reads a
  // number in the range.
  option->check(CLI::Validator([range, problem](std::string& text) { return problem(text, range); },
                               range_text));
  option->type_name("NUMBER");
  return option;
}

}  // namespace

// CLI11 takes an empty string from a validator as acceptance. Both bounds are included: for 0 to
// 10, 10 passes and 10.5 is refused.
std::string RealOptionProblem(const std::string& text, const RealRange& range) {
  const std::optional<double> value = ReadReal(text);
  if (value && *value >= range.min && *value <= range.max) return "";
  return Refusal(text, "a number", RealRangeText(range, false));
}

std::string WholeOptionProblem(const std::string& text, const WholeRange& range) {
  const std::optional<int64_t> value = ReadWhole(text);
  if (value && *value >= range.min && *value <= range.max) return "";
  return Refusal(text, "a whole number", WholeRangeText(range, false));
}

CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, double& value,
                             const std::string& description, const RealRange& range) {
  return AddChecked(command, names, value, description, range, RealOptionProblem, ReadReal,
                    RealRangeText(range, true));
}

CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, int64_t& value,
                             const std::string& description, const WholeRange& range) {
  return AddChecked(command, names, value, description, range, WholeOptionProblem, ReadWhole,
                    WholeRangeText(range, true));
}

// The text is read as 64 bits and compared before it is narrowed, so 4294967297 is refused by the
// range instead of wrapping to 1.
CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, int& value,
                             const std::string& description, const WholeRange& range) {
  return AddChecked(command, names, value, description, range, WholeOptionProblem, ReadWhole,
                    WholeRangeText(range, true));
}
