// The emulator's generator of the C library's kind draws from rand(). The pokey tests link
// their own rand() in its place, so that they can count the draws and choose the bits they
// return.
#pragma once
#include <vector>

// Values that the next draws return, first to last; when they run out, draws return 0.
void ScriptRand(std::vector<int> values);
// Draws made since the last ScriptRand.
int RandDraws();
