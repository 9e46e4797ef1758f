// kelmar regs: the register trace of a song from its player alone, without the emulator, on a
// library song opened for its player alone and stepped one call at a time.
#pragma once
#include <cstdint>
#include <string>

// max_calls < 0: until the song ends.
int RunRegs(const std::string& song, int64_t max_calls);
