// Single key presses from a terminal on standard input, without echo or line buffering.
#pragma once

enum class Key {
  kNone,
  kPause,
  kSeekBack,
  kSeekForward,
  kNext,
  kQuit,
  // The digits 1 to 8, each toggling the voice of that number.
  kVoice1,
  kVoice2,
  kVoice3,
  kVoice4,
  kVoice5,
  kVoice6,
  kVoice7,
  kVoice8,
};

// The key of a byte that is a whole key press by itself (not the ESC of an arrow's sequence).
Key KeyOfByte(int byte);
// The voice a key toggles, 0 for kVoice1; -1 for a key that toggles none.
int VoiceOfKey(Key key);

// Puts the terminal into key mode when standard input is one; restored by EndKeys, also when
// a signal ends the program.
void BeginKeys();
void EndKeys();
// The next key pressed, kNone when none is waiting.
Key ReadKey();
// The next key pressed within timeout_ms, kNone when none came (without a terminal, after
// timeout_ms).
Key WaitForKey(int timeout_ms);
