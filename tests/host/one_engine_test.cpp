// The engine's code lives where kelmar's commands find it: the executable and kelmar_play.so
// define none of it and take their songs from libkelmar.so, which holds the engine privately
// and exports its C interface alone, so that its engine can never stand in for the module's
// (in_kelmar.so, loaded by `render --record`) or the other way round.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Each line a command prints, without its line break.
std::vector<std::string> CommandLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) {
    ADD_FAILURE() << command;
    return lines;
  }
  char line[1024];
  while (std::fgets(line, sizeof line, output) != nullptr) {
    std::string text(line);
    text.erase(text.find_last_not_of('\n') + 1);
    lines.push_back(text);
  }
  EXPECT_EQ(pclose(output), 0) << command;
  return lines;
}

// The names nm lists for a file, functions without their parameters; dynamic: only those it
// exports.
std::set<std::string> DefinedSymbols(const std::string& file, bool dynamic) {
  std::set<std::string> symbols;
  for (const std::string& line : CommandLines(std::string("nm -C ") + (dynamic ? "-D " : "") +
                                              "--defined-only '" + file + "'")) {
    const std::string name = line.substr(line.find(' ', line.find(' ') + 1) + 1);  // after the type
    symbols.insert(name.substr(0, name.find('(')));
  }
  return symbols;
}

// The shared libraries a file names as needed, as the dynamic section lists them.
std::set<std::string> NeededLibraries(const std::string& file) {
  std::set<std::string> needed;
  for (const std::string& line : CommandLines("readelf -d '" + file + "'")) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const size_t start = line.find('[') + 1;
    needed.insert(line.substr(start, line.find(']') - start));
  }
  return needed;
}

// One operation of each part of the engine: the player slots, the song, the render loop, both
// players and the emulator.
const char* const kEngineSymbols[] = {"FormatOfExtension", "BindPlayer",   "get_576_samples",
                                      "tmc_LoadFile",      "mpt_LoadFile", "EmulatePokeys"};

TEST(KelmarProcess, TheExecutableAndThePlayCommandHoldNoEngineAndNeedTheLibrary) {
  for (const char* file : {"kelmar", "kelmar_play.so"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string(KELMAR_BIN_DIR "/") + file;
    const std::set<std::string> symbols = DefinedSymbols(path, false);
    ASSERT_FALSE(symbols.empty());
    for (const char* engine : kEngineSymbols) EXPECT_EQ(symbols.count(engine), 0u) << engine;
    const std::set<std::string> needed = NeededLibraries(path);
    EXPECT_EQ(needed.count("libkelmar.so.0"), 1u);
    EXPECT_EQ(needed.count("in_kelmar.so"), 0u);  // loaded by --record alone
  }
}

TEST(KelmarProcess, TheLibraryExportsItsCInterfaceAloneAndHoldsTheEngine) {
  const std::set<std::string> exported = DefinedSymbols(KELMAR_LIBRARY_PATH, true);
  EXPECT_EQ(exported.count("kelmar_open_file"), 1u);
  EXPECT_EQ(exported.count("kelmar_open_file_player_only"), 1u);
  EXPECT_EQ(exported.count("kelmar_step_player"), 1u);
  for (const std::string& name : exported) {
    EXPECT_EQ(name.rfind("kelmar_", 0), 0u) << name;
  }
  // It does hold the engine, privately, under the names the test above looks for.
  const std::set<std::string> symbols = DefinedSymbols(KELMAR_LIBRARY_PATH, false);
  for (const char* engine : kEngineSymbols) EXPECT_EQ(symbols.count(engine), 1u) << engine;
}

}  // namespace
