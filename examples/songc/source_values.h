// Values written in a song source: numbers, hex digits of tracker columns and note names.
#pragma once
#include <cstddef>
#include <string>

struct SourceLine;

// Context for messages: the file and the line a value comes from.
struct ValueSite {
  const std::string& path;
  int line;
};

// Fails unless the setting line holds lo to hi values after its key word.
void RequireValueCount(const std::string& path, const SourceLine& line, size_t lo, size_t hi);

// Decimal ("12", "-3") or hexadecimal with '$' or "0x" ("$1f", "0x1F"); checks lo..hi.
int ParseNumber(const ValueSite& site, const std::string& token, int lo, int hi);

// Exactly the given count of hex digits ("0f" for two); false when the token is not that.
bool TryParseHex(const std::string& token, size_t digits, int& value);

// A note name "C-4", "C#4" ... "B-9" (sharps only, octave 0 to 9) as a MIDI number (C-4 = 60).
// False when the token is not a note name.
bool TryParseNote(const std::string& token, int& midi);
int ParseNote(const ValueSite& site, const std::string& token);

std::string NoteName(int midi);
