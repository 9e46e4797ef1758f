/*
 * Switches the terminal on standard input to silent, unbuffered reads and turns the bytes that
 * arrive into keys. BeginKeys saves the terminal's settings and sets the flag that ReadKey and
 * WaitForKey test; EndKeys or the signal handler puts those settings back. WaitForKey only polls
 * and leaves the reading to ReadKey.
 */
#include "terminal_keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool KeysActive;
termios SavedTerminal;

void RestoreAndExit(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  // The shell's convention for a death by signal: SIGINT, 2, gives 130.
  _exit(128 + signal_number);
}

int ReadByte() {
  unsigned char c = 0;
  // With VMIN and VTIME at 0 the read returns at once, so -1 stands for no byte waiting as well as
  // for end of input or an error.
  return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

}  // namespace

void BeginKeys() {
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) return;
  termios raw = SavedTerminal;
  // ISIG keeps its saved value, so Ctrl-C can still raise SIGINT.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  KeysActive = true;
  signal(SIGINT, RestoreAndExit);
  signal(SIGTERM, RestoreAndExit);
}

void EndKeys() {
  if (!KeysActive) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  KeysActive = false;
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

Key KeyOfByte(int byte) {
  switch (byte) {
    case ' ':
      return Key::kPause;
    case 'n':
    case 'N':
      return Key::kNext;
    case 'q':
    case 'Q':
      return Key::kQuit;
    default:
      if (byte >= '1' && byte <= '8') {
        // Relies on kVoice1 to kVoice8 being consecutive: '3' gives kVoice1 + 2, which is kVoice3.
        return static_cast<Key>(static_cast<int>(Key::kVoice1) + (byte - '1'));
      }
      return Key::kNone;
  }
}

int VoiceOfKey(Key key) {
  const int voice = static_cast<int>(key) - static_cast<int>(Key::kVoice1);
  return voice >= 0 && key <= Key::kVoice8 ? voice : -1;
}

Key ReadKey() {
  if (!KeysActive) return Key::kNone;
  const int byte = ReadByte();
  if (byte != 0x1b) return KeyOfByte(byte);
  // An arrow key arrives as ESC [ C (right) or ESC [ D (left).
  if (ReadByte() != '[') return Key::kNone;
  switch (ReadByte()) {
    case 'C':
      return Key::kSeekForward;
    case 'D':
      return Key::kSeekBack;
    default:
      return Key::kNone;
  }
}

Key WaitForKey(int timeout_ms) {
  if (!KeysActive) {
    usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return Key::kNone;
  }
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, timeout_ms) <= 0) return Key::kNone;
  if ((input.revents & POLLIN) == 0) {  // a terminal gone: nothing more will come
    // poll returns at once for a hangup, so without this sleep a caller's loop would spin.
    usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return Key::kNone;
  }
  return ReadKey();
}
