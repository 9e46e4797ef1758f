/*
 * Turns source text into a SourceFile in one pass, keeping each line's number with its tokens for
 * later messages. ReadSource has Tokenize split a line, skips it when no tokens come back, and
 * otherwise files it by its first token. The in_block flag carries over between lines: a block
 * word sets it and a directive clears it, so an ordinary line is either body or an error.
 */
#include "source_text.h"

#include <algorithm>
#include <cctype>

#include "source_error.h"

namespace {

bool IsBlockWord(const std::string& word) {
  return word == "instrument" || word == "pattern" || word == "song";
}

std::vector<std::string> Tokenize(const std::string& path, int number, const std::string& line) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    // Tested only where a token starts, so the '#' inside "C#4" or a quoted string is kept.
    if (c == '#') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
      continue;
    }
    if (c == '"') {
      const size_t close = line.find('"', at + 1);
      if (close == std::string::npos) FailAt(path, number, "string without closing quote");
      tokens.push_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    tokens.push_back(line.substr(at, end - at));
    at = end;
  }
  return tokens;
}

}  // namespace

SourceFile ReadSource(const std::string& path, const std::string& text,
                      const std::vector<std::string>& directive_words) {
  SourceFile file;
  file.path = path;
  bool in_block = false;
  int number = 0;
  size_t at = 0;
  // The bound includes text.size(): a text ending in '\n' yields one last empty line, which is
  // skipped, and then at passes the size and ends the loop.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    at = end + 1;
    ++number;
    SourceLine line{number, Tokenize(path, number, raw)};
    if (line.tokens.empty()) continue;
    const std::string& word = line.tokens.front();
    if (IsBlockWord(word)) {
      file.blocks.push_back(SourceBlock{line, {}});
      in_block = true;
    } else if (std::find(directive_words.begin(), directive_words.end(), word) !=
               directive_words.end()) {
      file.directives.push_back(line);
      in_block = false;
    } else if (in_block) {
      file.blocks.back().body.push_back(line);
    } else {
      FailAt(path, number, "unknown directive '" + word + "'");
    }
  }
  return file;
}
