/*
 * Converts single tokens to numbers and notes and checks how many values a line has. ParseNumber
 * and ParseNote stop the compilation through FailAt, while the Try functions return false and
 * leave their output untouched, so a caller can try another reading or word its own message.
 * ParseDigits does the strict digit check beneath both number readers.
 */
#include "source_values.h"

#include <cctype>
#include <cstdlib>

#include "source_error.h"
#include "source_text.h"

void RequireValueCount(const std::string& path, const SourceLine& line, size_t lo, size_t hi) {
  // The line must hold at least its key word; with no tokens the unsigned subtraction would wrap
  // round.
  const size_t values = line.tokens.size() - 1;
  if (values < lo || values > hi) {
    FailAt(path, line.number, "wrong number of values for '" + line.tokens[0] + "'");
  }
}

namespace {

bool ParseDigits(const std::string& digits, int base, long& value) {
  // Nine decimal digits stay below 2^31, so they fit even a 32-bit long. Refusing an empty string
  // makes a lone "-" or "$" fail.
  if (digits.empty() || digits.size() > 9) return false;
  for (const char c : digits) {
    const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                               : std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!ok) return false;
  }
  value = std::strtol(digits.c_str(), nullptr, base);
  return true;
}

const char* const kNoteLetters[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                      "F#", "G-", "G#", "A-", "A#", "B-"};

}  // namespace

int ParseNumber(const ValueSite& site, const std::string& token, int lo, int hi) {
  std::string body = token;
  bool negative = false;
  // The sign comes off before the base prefix is examined, so "-$10" gives -16. A second sign
  // remains in the body and fails the digit check.
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.erase(0, 1);
  }
  long value = 0;
  bool ok = false;
  if (body.size() > 1 && body[0] == '$') {
    ok = ParseDigits(body.substr(1), 16, value);
  } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    ok = ParseDigits(body.substr(2), 16, value);
  } else {
    ok = ParseDigits(body, 10, value);
  }
  if (!ok) FailAt(site.path, site.line, "'" + token + "' is not a number");
  if (negative) value = -value;
  if (value < lo || value > hi)
    FailAt(site.path, site.line,
           "'" + token + "' is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(value);
}

bool TryParseHex(const std::string& token, size_t digits, int& value) {
  if (token.size() != digits) return false;
  long parsed = 0;
  if (!ParseDigits(token, 16, parsed)) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool TryParseNote(const std::string& token, int& midi) {
  if (token.size() != 3 || !std::isdigit(static_cast<unsigned char>(token[2]))) return false;
  const std::string letters = {
      static_cast<char>(std::toupper(static_cast<unsigned char>(token[0]))), token[1]};
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (letters == kNoteLetters[semitone]) {
      // "C#4" is semitone 1 in octave 4: (4 + 1) * 12 + 1 = 61. The range runs from 12 for "C-0"
      // to 131 for "B-9".
      midi = (token[2] - '0' + 1) * 12 + semitone;
      return true;
    }
  }
  return false;
}

int ParseNote(const ValueSite& site, const std::string& token) {
  int midi = 0;
  if (!TryParseNote(token, midi)) FailAt(site.path, site.line, "'" + token + "' is not a note");
  return midi;
}

std::string NoteName(int midi) {
  // Guards the table index, since a negative midi would give a negative remainder. Values 0 to 11
  // print with octave -1, which TryParseNote does not read back.
  if (midi < 0) return "?";
  return std::string(kNoteLetters[midi % 12]) + std::to_string(midi / 12 - 1);
}
