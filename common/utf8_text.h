// Song titles and file names as UTF-8: a title's bytes are Latin-1, a file name's bytes are
// UTF-8 where they form it and Latin-1 where they do not.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

inline void AppendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

inline std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  for (char c : latin1) AppendLatin1(out, static_cast<unsigned char>(c));
  return out;
}

// The length of the well-formed UTF-8 sequence at the start of text (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it starts with none.
inline size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xbf;  // the bounds of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

inline std::string PathToUtf8(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size();) {
    const size_t length = Utf8SequenceLength(path.substr(i));
    if (length == 0) {
      AppendLatin1(out, static_cast<unsigned char>(path[i]));
      ++i;
    } else {
      out.append(path.substr(i, length));
      i += length;
    }
  }
  return out;
}
