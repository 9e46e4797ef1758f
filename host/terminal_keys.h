// Single key presses from a terminal on standard input, without echo or line buffering.
#pragma once

enum class Key { kNone, kPause, kSeekBack, kSeekForward, kNext, kQuit };

// Puts the terminal into key mode when standard input is one; restored by EndKeys, also when
// a signal ends the program.
void BeginKeys();
void EndKeys();
// The next key pressed, kNone when none is waiting.
Key ReadKey();
// The next key pressed within timeout_ms, kNone when none came (without a terminal, after
// timeout_ms).
Key WaitForKey(int timeout_ms);
