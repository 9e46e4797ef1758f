// kelmar regs: the register trace of a song from its player alone, without the emulator. It
// lives in kelmar_engine.so and drives the player through the engine facade.
#pragma once
#include <cstdint>
#include <string>

// max_calls < 0: until the song ends.
extern "C" int kelmar_RunRegs(const std::string* song, int64_t max_calls);
using RunRegsFunction = decltype(&kelmar_RunRegs);

// Loads kelmar_engine.so from beside the executable and runs the command.
int RunRegs(const std::string& song, int64_t max_calls);
