// Loads the module and plays the host's part of its record.
#include "module_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

In_Module* Module;

namespace {

void* ModuleLibrary;
std::atomic<bool> SongEndedFlag;
std::atomic<bool> HostWoken;
std::mutex WakeMutex;
std::condition_variable WakeSignal;
std::string LastMessageBox;  // the last message box the module showed, on the host's thread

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

// The module's message boxes are its error reports; the host words its own error line from
// them, so they are kept rather than shown.
void ShowMessageBox(KelmarWindow*, const char* text, const char*) {
  LastMessageBox = text;
}

KelmarWindow MainWindow = {PostMessageToHost, ShowMessageBox, nullptr};

// A command-line host has no visualisation and no DSP.
void SAVSAInit(int, int) {}
void SAVSADeInit() {}
void SAAddPCMData(void*, int, int, int) {}
int SAGetMode() {
  return 0;
}
int SAAdd(void*, int, int) {
  return 0;
}
void VSAAddPCMData(void*, int, int, int) {}
int VSAGetMode(int* spectrum_channels, int* wave_channels) {
  *spectrum_channels = 0;
  *wave_channels = 0;
  return 0;
}
int VSAAdd(void*, int) {
  return 0;
}
void VSASetInfo(int, int) {}
int dsp_isactive() {
  return 0;
}
int dsp_dosamples(short*, int count, int, int, int) {
  return count;
}
void SetInfo(int, int, int, int) {}

}  // namespace

std::string BesideExecutable(const std::string& name) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return name;
  std::string path(self, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + name;
}

bool LoadModule(std::string& error) {
  const std::string path = BesideExecutable("in_kelmar.so");
  ModuleLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (ModuleLibrary == nullptr) {
    error = std::string("cannot load the plug-in: ") + dlerror();
    return false;
  }
  auto get_module =
      reinterpret_cast<GetInModule2Function>(dlsym(ModuleLibrary, "winampGetInModule2"));
  if (get_module == nullptr || (Module = get_module()) == nullptr ||
      Module->version != kInModuleVersion) {
    error = path + ": not an input plug-in of the expected version";
    dlclose(ModuleLibrary);
    ModuleLibrary = nullptr;
    return false;
  }
  Module->hMainWindow = &MainWindow;
  Module->hDllInstance = ModuleLibrary;
  Module->SAVSAInit = SAVSAInit;
  Module->SAVSADeInit = SAVSADeInit;
  Module->SAAddPCMData = SAAddPCMData;
  Module->SAGetMode = SAGetMode;
  Module->SAAdd = SAAdd;
  Module->VSAAddPCMData = VSAAddPCMData;
  Module->VSAGetMode = VSAGetMode;
  Module->VSAAdd = VSAAdd;
  Module->VSASetInfo = VSASetInfo;
  Module->dsp_isactive = dsp_isactive;
  Module->dsp_dosamples = dsp_dosamples;
  Module->SetInfo = SetInfo;
  Module->outMod = nullptr;
  Module->Init();
  return true;
}

void UnloadModule() {
  if (Module != nullptr) Module->Quit();
  Module = nullptr;
  if (ModuleLibrary != nullptr) dlclose(ModuleLibrary);
  ModuleLibrary = nullptr;
}

bool StartSong(const std::string& path, Out_Module* output, const bool& output_failed,
               std::string& error) {
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    error = errno == ENOENT ? "no such file" : std::strerror(errno);
    return false;
  }
  SongEndedFlag = false;
  HostWoken = false;
  LastMessageBox.clear();
  Module->outMod = output;
  if (Module->Play(path.c_str()) == 0) return true;
  if (LastMessageBox == "unrecognized file extension") {
    error = "unrecognised extension";
  } else if (output_failed) {
    error = "cannot write output";
  } else if (!LastMessageBox.empty()) {
    error = LastMessageBox;
  } else {
    error = "not a TMC/MPT song";
  }
  // A failed load can leave the song's player bound; Stop frees whatever is held.
  Module->Stop();
  return false;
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
