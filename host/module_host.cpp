// Loads the module and plays the host's part of its record.
#include "module_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host_connection.h"
#include "host_os.h"
#include "input_module.h"
#include "own_libraries.h"

In_Module* Module;

namespace {

InputModule Plugin;
std::atomic<bool> SongEndedFlag;
std::atomic<bool> HostWoken;
std::mutex WakeMutex;
std::condition_variable WakeSignal;

void Notify() {
  std::lock_guard<std::mutex> lock(WakeMutex);
  WakeSignal.notify_all();
}

// Called on the decode thread.
void PostMessageToHost(KelmarWindow*, unsigned message, uintptr_t, intptr_t) {
  if (message == kMessageSongEnded) {
    SongEndedFlag = true;
    Notify();
  }
}

// The module's message boxes go to standard error (the preflight keeps the usual errors from
// reaching one).
KelmarWindow MainWindow = {PostMessageToHost, nullptr, nullptr};

}  // namespace

bool LoadModule(std::string& error) {
  if (!LoadInputModule(OwnLibraryPath("in_kelmar.so"), Plugin, error)) return false;
  Module = Plugin.record;
  ConnectHost(Module, {.main_window = &MainWindow, .instance = Plugin.library});
  Module->Init();
  return true;
}

void UnloadModule() {
  FreeInputModule(Plugin);
  Module = nullptr;
}

SongCheck StartSong(const std::string& path, Out_Module* output) {
  SongEndedFlag = false;
  HostWoken = false;
  return StartSongOn(Module, output, path.c_str());
}

bool SongEnded() {
  return SongEndedFlag;
}

void WaitForHostEvent(int timeout_ms) {
  std::unique_lock<std::mutex> lock(WakeMutex);
  WakeSignal.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [] { return SongEndedFlag.load() || HostWoken.load(); });
  HostWoken = false;
}

void WakeHost() {
  HostWoken = true;
  Notify();
}
