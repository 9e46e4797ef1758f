// Song titles are 8-bit strings taken as Latin-1; they are shown safely, never raw.
#pragma once
#include <string>
#include <string_view>

#include "utf8_text.h"  // Latin1ToUtf8, and the UTF-8 reading of file names

constexpr size_t kHostTitleBuffer = 2048;  // the media player's title buffers

// A JSON string literal, quotes included. Besides the quote and the backslash, every control
// character (C0, DEL, C1) is written as \u00XX, so that no line-oriented reader sees a line
// break (U+0085 is one for many) inside a record.
std::string JsonString(std::string_view latin1);
// The same for a file name: its bytes taken as UTF-8 where they form it, any other byte as
// Latin-1; U+2028 and U+2029 are escaped as well, being line breaks to JavaScript readers.
std::string JsonPathString(std::string_view path);
// For a terminal: control bytes (C0, DEL, C1) and the backslash are written as \xHH and \\,
// everything else as UTF-8, so a title cannot drive the terminal.
std::string TerminalText(std::string_view latin1);
// A file name for a terminal: control bytes and the backslash escaped as above, other bytes
// as they are (names are usually UTF-8 already).
std::string PathText(std::string_view path);
// The one line of an error: "kelmar: FILE: REASON" on standard error.
void ReportError(const std::string& file, const std::string& reason);
// m:ss.mmm
std::string FormatDuration(int milliseconds);
// The file name of a path: what follows its last slash.
std::string BaseName(const std::string& path);
// A TMC song name as a file's title tag: without its trailing spaces, as UTF-8.
std::string TagTitle(std::string_view latin1_name);
