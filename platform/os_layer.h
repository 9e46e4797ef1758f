// The few operating-system services the module uses: a thread, sleeping, a message box owned
// by a window and a message posted to a window. Windows and POSIX implement the same calls.
//
// Windows: OsWindow is the host's window handle (HWND), message boxes are MessageBoxA and
// messages are PostMessageA.
//
// Linux and other POSIX systems: a window handle is a pointer to a KelmarWindow that the host
// owns and fills in; this is how any host on these systems talks to the module:
//   - post_message receives every message the module posts to that window (the end of a song
//     is message 0x402 with both parameters 0); it is called on the module's decode thread;
//   - message_box shows a message box with the given text and caption and returns when the
//     user has dismissed it.
// A null window, or a null callback, prints a message box to standard error as
// "caption: text" and drops a posted message.
#pragma once
#include <cstdint>

using OsWindow = void*;
using OsInstance = void*;
using OsThread = void*;

extern "C" {
struct KelmarWindow {
  void (*post_message)(KelmarWindow* window, unsigned message, uintptr_t wparam, intptr_t lparam);
  void (*message_box)(KelmarWindow* window, const char* text, const char* caption);
  void* user;  // free for the host
};
}

// Starts entry(argument) on a new thread with default attributes; null on failure.
OsThread OsStartThread(unsigned (*entry)(void* argument), void* argument);
// Waits without a time limit until the thread has ended.
void OsWaitThread(OsThread thread);
// Releases the handle of an ended thread.
void OsCloseThread(OsThread thread);
void OsSleep(unsigned milliseconds);
// A message box with an OK button, owned by the given window.
void OsMessageBox(OsWindow owner, const char* text, const char* caption);
void OsPostMessage(OsWindow window, unsigned message, uintptr_t wparam, intptr_t lparam);
