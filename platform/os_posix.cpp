// The OS layer on POSIX systems: pthreads, nanosleep, and the host's KelmarWindow callbacks
// for message boxes and posted messages.
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>

#include "os_layer.h"

namespace {

// What a started thread needs; the handle points at it until OsCloseThread releases it.
struct PosixThread {
  pthread_t thread;
  unsigned (*entry)(void* argument);
  void* argument;
};

void* RunThread(void* record) {
  auto* started = static_cast<PosixThread*>(record);
  started->entry(started->argument);
  return nullptr;
}

}  // namespace

OsThread OsStartThread(unsigned (*entry)(void* argument), void* argument) {
  auto* started = new (std::nothrow) PosixThread{{}, entry, argument};
  if (started == nullptr) return nullptr;
  if (pthread_create(&started->thread, nullptr, RunThread, started) != 0) {
    delete started;
    return nullptr;
  }
  return started;
}

void OsWaitThread(OsThread thread) {
  // A thread that failed to start has a null handle; there is nothing to wait for.
  if (thread == nullptr) return;
  pthread_join(static_cast<PosixThread*>(thread)->thread, nullptr);
}

void OsCloseThread(OsThread thread) {
  delete static_cast<PosixThread*>(thread);
}

void OsSleep(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts nanosleep short; sleep on for the rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void OsMessageBox(OsWindow owner, const char* text, const char* caption) {
  auto* window = static_cast<KelmarWindow*>(owner);
  if (window != nullptr && window->message_box != nullptr) {
    window->message_box(window, text, caption);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

void OsPostMessage(OsWindow window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  auto* target = static_cast<KelmarWindow*>(window);
  if (target != nullptr && target->post_message != nullptr) {
    target->post_message(target, message, wparam, lparam);
  }
}
