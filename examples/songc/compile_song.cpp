#include "compiled_song.h"
#include "source_error.h"

int FirstUnused(const std::set<int>& used, int highest) {
  for (int n = highest; n >= 0; --n)
    if (used.count(n) == 0) return n;
  return -1;
}

const std::vector<std::string>& DirectiveWords() {
  static const std::vector<std::string> words = {"format", "title", "speed", "fpj",
                                                 "tempo",  "rows",  "freq"};
  return words;
}

CompiledSong CompileSongSource(const std::string& path, const std::string& text) {
  const SourceFile file = ReadSource(path, text, DirectiveWords());
  std::string format;
  for (const SourceLine& line : file.directives) {
    if (line.tokens[0] != "format") continue;
    if (!format.empty()) FailAt(path, line.number, "a second 'format'");
    if (line.tokens.size() != 2) FailAt(path, line.number, "write 'format tmc' or 'format mpt'");
    format = line.tokens[1];
  }
  if (format == "tmc") return CompileTmc(file);
  if (format == "mpt") return CompileMpt(file);
  FailAt(path, 0, "the source needs 'format tmc' or 'format mpt'");
}
