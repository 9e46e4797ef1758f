// Files that must stay text list the song extensions by hand: the desktop's file types, the
// manual page, the bash completion, the demo globs of the scripts and the documentation. Each
// must list exactly the table's extensions, so that a new format cannot be forgotten in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "golden.h"
#include "song_extension_lists.h"
#include "song_formats.h"

namespace {

std::string SourceText(const std::string& file) {
  return ReadFileText(std::string(KELMAR_SOURCE_DIR) + "/" + file);
}

// A list of song extensions in a sentence or a line of a file.
struct TextList {
  const char* file;
  const char* marker;  // what comes just before the list
  const char* end;     // what comes just after it
  std::vector<std::string> (*words)(const std::string& text);
};

class SongListTest : public testing::TestWithParam<TextList> {};

TEST_P(SongListTest, NamesExactlyTheTablesExtensions) {
  const TextList& list = GetParam();
  const std::string text = SourceText(list.file);
  const std::string where = std::string(list.file) + " after '" + list.marker + "'";
  ExpectListsTheTable(
      where, {{"", list.words(TextBetween(text, list.file, list.marker, list.end))}}, false);
}

INSTANTIATE_TEST_SUITE_P(
    TextFiles, SongListTest,
    testing::Values(TextList{"data/kelmar-completion.bash", "song files (", ")", DottedWords},
                    TextList{"libkelmar/include/kelmar.h", "extension is not ", "*/", DottedWords},
                    TextList{"run.sh", "songs=(", ")", GlobWords},
                    TextList{"run.sh", "no demo songs (", ")", DottedWords},
                    TextList{"scripts/web_bench.sh", "songs=(", ")", GlobWords},
                    TextList{"scripts/web_tests.sh", "demos=(", ")", GlobWords},
                    TextList{"README.md", "The file types match by name (", ")", GlobWords},
                    TextList{"README.md", "Start Winamp: it now opens ", " files", DottedWords},
                    TextList{"README.md", "`libgstkelmar.so` makes ", " files", DottedWords},
                    TextList{"README.md", "drop ", " files", DottedWords},
                    TextList{"windows/release/README.txt.in", "it now opens ", " files",
                             DottedWords}));

// Every glob of each mime-type, under the format name its type "audio/x-NAME" gives.
TEST(SongLists, MimeTypesGlobExactlyEachFormatsExtensions) {
  const std::string file = "data/kelmar-mime.xml";
  const std::string text = SourceText(file);
  const std::string type = "<mime-type type=\"audio/x-";
  ListedExtensions listed;
  for (size_t at = text.find(type); at != std::string::npos; at = text.find(type, at + 1)) {
    const size_t name_end = text.find('"', at + type.size());
    const size_t end = text.find("</mime-type>", at);
    ASSERT_NE(end, std::string::npos) << file << ": a mime-type without its end";
    listed[text.substr(at + type.size(), name_end - at - type.size())] =
        WordsAfter(text.substr(at, end - at), "<glob pattern=\"*.");
  }
  ExpectListsTheTable(file, listed, true);
}

// The description's first paragraph names each format as "TMC songs (..." with its extensions
// in italics, one ".I .tmc" or ".IR .tm8 ," line each, up to the next format's name.
TEST(SongLists, ManualPageDescribesExactlyEachFormatsExtensions) {
  const std::string file = "data/kelmar.1.in";
  const std::string paragraph = TextBetween(SourceText(file), file, ".SH DESCRIPTION\n", "\n.PP\n");
  ListedExtensions listed;
  std::string format;
  for (size_t begin = 0; begin < paragraph.size();) {
    const size_t end = std::min(paragraph.find('\n', begin), paragraph.size());
    const std::string line = paragraph.substr(begin, end - begin);
    begin = end + 1;
    const size_t songs = line.find(" songs (");
    if (songs != std::string::npos) {
      size_t word = songs;
      while (word > 0 && std::isalnum(static_cast<unsigned char>(line[word - 1]))) --word;
      format = line.substr(word, songs - word);
      for (size_t f = 0; f < SongFormatCount(); ++f) {
        if (format == SongFormats()[f].label) format = SongFormats()[f].name;
      }
      listed[format];
    }
    for (const std::string italics : {".I .", ".IR ."}) {
      if (line.rfind(italics, 0) == 0) {
        const std::vector<std::string> extension = WordsAfter(line, italics);
        listed[format].insert(listed[format].end(), extension.begin(), extension.end());
      }
    }
  }
  ExpectListsTheTable(file + "'s description", listed, true);
}

// The extensions an extglob alternative such as "[tT][mM][cC8]" matches, in lowercase.
std::vector<std::string> Expansions(const std::string& alternative) {
  std::vector<std::string> words = {""};
  for (size_t i = 0; i < alternative.size(); ++i) {
    std::string choices(1, alternative[i]);
    if (alternative[i] == '[') {
      const size_t close = alternative.find(']', i);
      choices = alternative.substr(i + 1, close - i - 1);
      i = close;
    }
    std::vector<std::string> longer;
    for (const std::string& word : words) {
      for (const char choice : choices) {
        const std::string next =
            word + static_cast<char>(std::tolower(static_cast<unsigned char>(choice)));
        if (std::find(longer.begin(), longer.end(), next) == longer.end()) longer.push_back(next);
      }
    }
    words = longer;
  }
  return words;
}

TEST(SongLists, CompletionOffersExactlyTheTablesExtensions) {
  const std::string file = "data/kelmar-completion.bash";
  const std::string pattern = TextBetween(SourceText(file), file, "-X '!*.@(", ")'");
  std::vector<std::string> extensions;
  for (size_t begin = 0; begin <= pattern.size();) {
    const size_t end = std::min(pattern.find('|', begin), pattern.size());
    for (const std::string& word : Expansions(pattern.substr(begin, end - begin))) {
      extensions.push_back(word);
    }
    begin = end + 1;
  }
  ExpectListsTheTable(file + "'s song pattern", {{"", extensions}}, false);
}

TEST(SongLists, ExpansionsTakeEveryCaseAndChoice) {
  EXPECT_EQ(Expansions("[tT][mM][cC8]"), (std::vector<std::string>{"tmc", "tm8"}));
  EXPECT_EQ(Expansions("mp[tT]"), (std::vector<std::string>{"mpt"}));
}

}  // namespace
