// Reading a song source: comments, tokens, top-level directives and blocks.
//
// A source is plain text. A token that begins with '#' starts a comment that runs to the end of
// the line, so "C#4" is a note and "# text" a comment. Every line is split
// into whitespace-separated tokens; a double-quoted string is one token without its quotes.
// A line whose first token is a block keyword (instrument, pattern, song) opens a block that
// takes every following line up to the next block keyword or top-level directive.
#pragma once
#include <string>
#include <vector>

struct SourceLine {
  int number = 0;  // 1-based line number in the source file
  std::vector<std::string> tokens;
};

struct SourceBlock {
  SourceLine head;  // "instrument 1 lead", "pattern 3 bass", "song"
  std::vector<SourceLine> body;
};

struct SourceFile {
  std::string path;
  std::vector<SourceLine> directives;  // top-level lines outside blocks, in order
  std::vector<SourceBlock> blocks;     // in order of appearance
};

// Splits the text into directives and blocks; directive_words names the top-level keywords
// that end a block. Throws SourceError on an unterminated string.
SourceFile ReadSource(const std::string& path, const std::string& text,
                      const std::vector<std::string>& directive_words);
