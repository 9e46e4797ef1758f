// The OS layer on Windows: OsWindow is the host's HWND, threads are Win32 threads.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "os_layer.h"

namespace {

// CreateThread calls its entry with the system's calling convention, while the layer's
// entry is a plain C function, so each thread starts through this record.
struct ThreadStart {
  unsigned (*entry)(void* argument);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID start_record) {
  const ThreadStart start = *static_cast<ThreadStart*>(start_record);
  delete static_cast<ThreadStart*>(start_record);
  return start.entry(start.argument);
}

}  // namespace

OsThread OsStartThread(unsigned (*entry)(void* argument), void* argument) {
  auto* start = new ThreadStart{entry, argument};
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return nullptr;
  }
  return thread;
}

void OsWaitThread(OsThread thread) {
  // A thread that failed to start has a null handle; there is nothing to wait for.
  if (thread == nullptr) return;
  WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
}

void OsCloseThread(OsThread thread) {
  if (thread != nullptr) CloseHandle(static_cast<HANDLE>(thread));
}

void OsSleep(unsigned milliseconds) {
  Sleep(milliseconds);
}

void OsMessageBox(OsWindow owner, const char* text, const char* caption) {
  MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK);
}

void OsPostMessage(OsWindow window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  PostMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wparam),
               static_cast<LPARAM>(lparam));
}
