// Catches the message boxes shown on the host's thread: each one is read (caption, text,
// owner, buttons) and dismissed with its OK button, as a user would, so that tests of the
// module's messages run without anyone at the screen.
#pragma once
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

struct CaughtMessageBox {
  std::string caption;
  std::string text;
  HWND owner;
  bool has_ok;
  bool has_cancel;
};

bool StartCatchingMessageBoxes();
// The boxes caught since the last call.
std::vector<CaughtMessageBox> TakeCaughtMessageBoxes();
