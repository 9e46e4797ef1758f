/*
 * Turns titles, paths and times into text for JSON, a terminal or an error line. Titles go through
 * byte by byte as Latin-1, while JsonPathString first looks for whole UTF-8 sequences and decodes
 * them to decide what to escape. Both JSON functions share AppendJsonCode, so their escapes agree.
 */
#include "text_format.h"

#include <cstdio>

namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// Codes from 0x100 up, other than the two line separators, append nothing; JsonPathString copies
// those sequences itself.
void AppendJsonCode(std::string& out, unsigned code) {
  if (code == '"' || code == '\\') {
    out += '\\';
    out += static_cast<char>(code);
  } else if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
  } else if (code < 0x100) {
    AppendLatin1(out, static_cast<unsigned char>(code));
  }
}

// Expects a sequence that Utf8SequenceLength has measured, since nothing is checked here. The mask
// drops the lead byte's length bits: for C3 A9, 0xc3 & 0x1f is 3, and 3 << 6 | 0x29 gives 0xe9.
unsigned DecodeUtf8(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  unsigned code = lead & (0x7fu >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i) {
    code = code << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3fu);
  }
  return code;
}

}  // namespace

std::string JsonString(std::string_view latin1) {
  std::string out = "\"";
  for (char ch : latin1) AppendJsonCode(out, static_cast<unsigned char>(ch));
  return out + "\"";
}

std::string JsonPathString(std::string_view path) {
  std::string out = "\"";
  for (size_t i = 0; i < path.size();) {
    const size_t length = Utf8SequenceLength(path.substr(i));
    if (length == 0) {
      AppendJsonCode(out, static_cast<unsigned char>(path[i]));  // a stray byte, as Latin-1
      ++i;
      continue;
    }
    const unsigned code = DecodeUtf8(path.substr(i, length));
    // Below 0xa0 lie the quote, the backslash and the controls, so those codes take the escaping
    // path; the rest keep their original bytes.
    if (code == 0x2028 || code == 0x2029 || code < 0xa0) {
      AppendJsonCode(out, code);
    } else {
      out.append(path.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}

std::string TerminalText(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      // Doubled so that a backslash in the title can't be mistaken for the start of an escape.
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
      // Bytes 0x80 to 0x9f pass unescaped, unlike in TerminalText, because they occur inside UTF-8
      // sequences.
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
  // Minutes are not split into hours: 61005 gives 1:01.005 and 3600000 gives 60:00.000.
  std::snprintf(text, sizeof text, "%d:%02d.%03d", milliseconds / 60000, milliseconds / 1000 % 60,
                milliseconds % 1000);
  return text;
}

std::string BaseName(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
  return path.substr(path.rfind('/') + 1);
}

std::string TagTitle(std::string_view latin1_name) {
  while (!latin1_name.empty() && latin1_name.back() == ' ') latin1_name.remove_suffix(1);
  return Latin1ToUtf8(latin1_name);
}
