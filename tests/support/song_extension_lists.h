// Lists of song extensions written outside the table of formats (installed text files, help
// texts, the GStreamer plug-in's registrations), held against that table.
#pragma once
#include <map>
#include <string>
#include <vector>

// The extensions a place lists, by the format name it files them under; all under "" when the
// place lists every format's extensions together.
using ListedExtensions = std::map<std::string, std::vector<std::string>>;

// The table's own extensions, by format name, or all under "" when !by_format.
ListedExtensions TableExtensions(bool by_format);

// Fails the current test, naming `where` and each missing, extra or repeated extension, unless
// `listed` holds exactly the table's extensions (as TableExtensions(by_format) files them).
void ExpectListsTheTable(const std::string& where, const ListedExtensions& listed, bool by_format);

// The text from the end of `marker` to the next `end`; empty, with a failure naming `where`,
// when either is missing.
std::string TextBetween(const std::string& text, const std::string& where,
                        const std::string& marker, const std::string& end);

// The letters and digits that follow each `lead` in the text; with `allowed_before`, only where
// the lead starts the text or follows one of those characters.
std::vector<std::string> WordsAfter(const std::string& text, const std::string& lead,
                                    const std::string& allowed_before = "");

// The extensions of ".tmc, .tm8 and .mpt" in prose.
std::vector<std::string> DottedWords(const std::string& text);

// The extensions of globs: "examples/*.tmc examples/*.mpt" or "`*.tmc`, `*.mpt`".
std::vector<std::string> GlobWords(const std::string& text);
