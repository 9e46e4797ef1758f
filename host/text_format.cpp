#include "text_format.h"

#include <cstdio>

namespace {

void AppendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

bool IsControl(unsigned char c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

}  // namespace

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  for (char c : latin1) AppendLatin1(out, static_cast<unsigned char>(c));
  return out;
}

std::string JsonString(std::string_view latin1) {
  std::string out = "\"";
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      AppendLatin1(out, c);
    }
  }
  return out + "\"";
}

std::string TerminalText(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (IsControl(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      AppendLatin1(out, c);
    }
  }
  return out;
}

std::string PathText(std::string_view path) {
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void ReportError(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "kelmar: %s: %s\n", PathText(file).c_str(), reason.c_str());
}

std::string FormatDuration(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%03d", milliseconds / 60000, milliseconds / 1000 % 60,
                milliseconds % 1000);
  return text;
}
