// A test host for in_kelmar.so, built on the host kit as every host is: loads the library,
// fills in the host's side of the record and records every call that the module makes into the
// host, its main window and a recording output module, in order, with the arguments.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output_module.h"
#include "winamp_module.h"

enum class Call {
  kOpen,
  kClose,
  kWrite,
  kCanWrite,
  kIsPlaying,
  kPause,
  kSetVolume,
  kSetPan,
  kFlush,
  kSetInfo,
  kSAVSAInit,
  kSAVSADeInit,
  kSAAddPCMData,
  kVSAAddPCMData,
  kVSASetInfo,
  kPostMessage,
  kMessageBox,
};

struct Event {
  Call call;
  int a = 0, b = 0, c = 0, d = 0, e = 0;  // the call's integer arguments, in order
  int result = 0;                         // what the output module answered
  std::string text{}, caption{};          // message boxes
  const void* window = nullptr;           // owner of a message box, target of a message
};

extern KelmarWindow TestWindow;
extern Out_Module RecordingOutput;

// How the recording output module behaves.
extern std::atomic<int> OutputRoom;           // CanWrite's answer while not paused
extern std::atomic<bool> RoomAfterFlushOnly;  // no room at all until the first Flush
extern std::atomic<int> PlayingPolls;  // IsPlaying answers 1 this many times, then 0; -1: always 1
extern std::atomic<int> OpenResult;    // Open's answer (latency)

// The module's record, loaded once per process; every call resets the recording, sets the
// output module to RecordingOutput and the main window to TestWindow, and calls Init.
In_Module* FreshModule();
void* ModuleLibrary();

std::vector<Event> Events();
std::vector<Event> EventsOf(Call call);
// Waits up to timeout_ms until the predicate holds for the recorded events.
bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done, int timeout_ms = 10000);
// Waits until the thread that last called the recording output (the decode thread) has ended;
// false when none has called it or it still runs after timeout_ms.
bool WaitForDecodeThreadEnd(int timeout_ms = 10000);
// Runs the action on a thread of its own; false when it has not returned within timeout_ms
// (the thread is then left to itself).
bool ReturnsWithin(const std::function<void()>& action, int timeout_ms = 10000);
size_t CountOf(const std::vector<Event>& events, Call call);
// The bytes of every Write since the last Flush.
std::vector<uint8_t> WrittenSinceFlush();
