// The engine's code lives where each command needs it: the executable and kelmar_play.so define
// none of it, and kelmar_engine.so, which does, exports its two commands alone, so that its
// engine can never stand in for the module's or the library's, or the other way round.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The names nm lists for a file, functions without their parameters; dynamic: only those it
// exports.
std::set<std::string> DefinedSymbols(const std::string& file, bool dynamic) {
  const std::string command =
      std::string("nm -C ") + (dynamic ? "-D " : "") + "--defined-only '" + file + "'";
  std::set<std::string> symbols;
  FILE* nm = popen(command.c_str(), "r");
  if (nm == nullptr) {
    ADD_FAILURE() << command;
    return symbols;
  }
  char line[1024];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::string text(line);
    text.erase(text.find_last_not_of('\n') + 1);
    const std::string name = text.substr(text.find(' ', text.find(' ') + 1) + 1);  // after the type
    symbols.insert(name.substr(0, name.find('(')));
  }
  EXPECT_EQ(pclose(nm), 0) << command;
  return symbols;
}

// One operation of each part of the engine: the player slots, the song, the render loop, both
// players and the emulator.
const char* const kEngineSymbols[] = {"FormatOfExtension", "BindPlayer",   "get_576_samples",
                                      "tmc_LoadFile",      "mpt_LoadFile", "EmulatePokeys"};

TEST(KelmarProcess, TheExecutableAndThePlayCommandHoldNoEngine) {
  for (const char* file : {"kelmar", "kelmar_play.so"}) {
    SCOPED_TRACE(file);
    const std::set<std::string> symbols =
        DefinedSymbols(std::string(KELMAR_BIN_DIR "/") + file, false);
    ASSERT_FALSE(symbols.empty());
    for (const char* engine : kEngineSymbols) EXPECT_EQ(symbols.count(engine), 0u) << engine;
  }
}

TEST(KelmarProcess, TheEngineLibraryExportsItsTwoCommandsAlone) {
  const std::string library = KELMAR_BIN_DIR "/kelmar_engine.so";
  EXPECT_EQ(DefinedSymbols(library, true),
            (std::set<std::string>{"kelmar_RunInfo", "kelmar_RunRegs"}));
  // It does hold the engine, privately, under the names the test above looks for.
  const std::set<std::string> symbols = DefinedSymbols(library, false);
  for (const char* engine : kEngineSymbols) EXPECT_EQ(symbols.count(engine), 1u) << engine;
}

}  // namespace
