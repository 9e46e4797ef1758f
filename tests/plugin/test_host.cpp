/*
 * Plays the host for the plugin under test: the functions handed to the module as window,
 * visualisation and output callbacks append an Event to one shared log, and the tests read that
 * log back. A test starts with FreshModule, sets the atomics that steer the output, drives the
 * returned record, then inspects copies of the log or polls it with WaitFor. Callbacks may arrive
 * on the module's own threads, so the log and the output state sit behind one mutex, while the
 * steering values are atomics that tests can change during playback.
 */
#include "test_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "host_connection.h"
#include "input_module.h"
#include "output_module.h"

KelmarWindow TestWindow;
std::atomic<int> OutputRoom{1 << 20};
std::atomic<bool> RoomAfterFlushOnly{false};
std::atomic<int> PlayingPolls{0};
std::atomic<int> OpenResult{0};

namespace {

// Guards Log, Written, Flushed and OutputPaused. It is not recursive, so a function that holds it
// must push to Log directly instead of calling Record1.
std::mutex LogMutex;
std::vector<Event> Log;
std::vector<uint8_t> Written;
bool Flushed;
bool OutputPaused;
InputModule Plugin;
std::atomic<pid_t> DecodeThread{0};  // the last thread that asked the output for room

// The result is read back before the lock is released, so another thread's event cannot take its
// place as the last one.
int Record1(Event event) {
  std::lock_guard<std::mutex> lock(LogMutex);
  Log.push_back(std::move(event));
  return Log.back().result;
}

void PostMessageToHost(KelmarWindow* window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  Record1({Call::kPostMessage,
           static_cast<int>(message),
           static_cast<int>(wparam),
           static_cast<int>(lparam),
           0,
           0,
           0,
           {},
           {},
           window});
}

void ShowMessageBox(KelmarWindow* window, const char* text, const char* caption) {
  Record1({Call::kMessageBox, 0, 0, 0, 0, 0, 0, text, caption, window});
}

void SAVSAInit(int latency, int rate) {
  Record1({Call::kSAVSAInit, latency, rate});
}
void SAVSADeInit() {
  Record1({Call::kSAVSADeInit});
}
void SAAddPCMData(void*, int channels, int bits, int timestamp) {
  Record1({Call::kSAAddPCMData, channels, bits, timestamp});
}
void VSAAddPCMData(void*, int channels, int bits, int timestamp) {
  Record1({Call::kVSAAddPCMData, channels, bits, timestamp});
}
void VSASetInfo(int rate, int channels) {
  Record1({Call::kVSASetInfo, rate, channels});
}
void SetInfo(int bitrate, int rate, int stereo, int synched) {
  Record1({Call::kSetInfo, bitrate, rate, stereo, synched});
}

int Open(int rate, int channels, int bits, int buffer_ms, int prebuffer_ms) {
  Event event{Call::kOpen, rate, channels, bits, buffer_ms, prebuffer_ms};
  event.result = OpenResult;
  return Record1(event);
}
void Close() {
  Record1({Call::kClose});
}
int Write(char* buffer, int length) {
  // One lock covers both the log entry and the bytes, so a concurrent Flush falls wholly before or
  // wholly after this write.
  std::lock_guard<std::mutex> lock(LogMutex);
  Log.push_back({Call::kWrite, length});
  Written.insert(Written.end(), buffer, buffer + length);
  return 0;
}
int CanWrite() {
  // The kernel's thread id, not a pthread handle, because WaitForDecodeThreadEnd looks it up under
  // /proc.
  DecodeThread = gettid();
  std::lock_guard<std::mutex> lock(LogMutex);
  int room = OutputRoom;
  if (OutputPaused || (RoomAfterFlushOnly && !Flushed)) room = 0;
  Event event{Call::kCanWrite};
  event.result = room;
  Log.push_back(event);
  return room;
}
// A negative count is never decremented. With PlayingPolls at 2 the answers are 1, 1, 0 and then 0
// from there on.
int IsPlaying() {
  int polls = PlayingPolls;
  int playing = 1;
  if (polls >= 0) {
    playing = polls > 0 ? 1 : 0;
    if (polls > 0) PlayingPolls = polls - 1;
  }
  Event event{Call::kIsPlaying};
  event.result = playing;
  return Record1(event);
}
int Pause(int pause) {
  {
    std::lock_guard<std::mutex> lock(LogMutex);
    OutputPaused = pause != 0;
  }
  return Record1({Call::kPause, pause});
}
void SetVolume(int volume) {
  Record1({Call::kSetVolume, volume});
}
void SetPan(int pan) {
  Record1({Call::kSetPan, pan});
}
void Flush(int position_ms) {
  std::lock_guard<std::mutex> lock(LogMutex);
  Log.push_back({Call::kFlush, position_ms});
  Written.clear();
  // Stays set until the next FreshModule, so RoomAfterFlushOnly holds back room only before the
  // first flush.
  Flushed = true;
}

// clang-format off
constexpr OutputOperations kRecordingOperations = {
    .description = "recording output",
    .open = Open, .close = Close,
    .write = Write, .can_write = CanWrite, .is_playing = IsPlaying,
    .pause = Pause, .set_volume = SetVolume, .set_pan = SetPan, .flush = Flush};
// clang-format on

}  // namespace

Out_Module RecordingOutput = BuildOutputModule<kRecordingOperations>();

In_Module* FreshModule() {
  if (Plugin.record == nullptr) {
    std::string error;
    if (!LoadInputModule(KELMAR_PLUGIN_PATH, Plugin, error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
  }
  TestWindow = {PostMessageToHost, ShowMessageBox, nullptr};
  {
    // The reset comes before ConnectHost and Init, so whatever the module calls during Init is
    // kept in the new log.
    std::lock_guard<std::mutex> lock(LogMutex);
    Log.clear();
    Written.clear();
    Flushed = false;
    OutputPaused = false;
  }
  DecodeThread = 0;
  OutputRoom = 1 << 20;
  RoomAfterFlushOnly = false;
  PlayingPolls = 0;
  OpenResult = 0;
  In_Module* record = Plugin.record;
  // clang-format off
  ConnectHost(record, {.main_window = &TestWindow, .instance = Plugin.library,
                       .output = &RecordingOutput,
                       .operations = {.SAVSAInit = SAVSAInit, .SAVSADeInit = SAVSADeInit,
                                      .SAAddPCMData = SAAddPCMData, .VSAAddPCMData = VSAAddPCMData,
                                      .VSASetInfo = VSASetInfo, .SetInfo = SetInfo}});
  // clang-format on
  record->Init();
  return record;
}

void* ModuleLibrary() {
  return Plugin.library;
}

std::vector<Event> Events() {
  std::lock_guard<std::mutex> lock(LogMutex);
  return Log;
}

std::vector<Event> EventsOf(Call call) {
  std::vector<Event> found;
  for (const Event& event : Events()) {
    if (event.call == call) found.push_back(event);
  }
  return found;
}

size_t CountOf(const std::vector<Event>& events, Call call) {
  size_t count = 0;
  for (const Event& event : events) count += event.call == call ? 1 : 0;
  return count;
}

// Time is counted in 2 ms sleeps, not read from a clock, so slow predicates stretch the wait. A
// timeout of 5 checks at 0, 2 and 4, then once more after the last sleep.
bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 2) {
    if (done(Events())) return true;
    usleep(2000);
  }
  return done(Events());
}

std::vector<uint8_t> WrittenSinceFlush() {
  std::lock_guard<std::mutex> lock(LogMutex);
  return Written;
}

bool WaitForDecodeThreadEnd(int timeout_ms) {
  const pid_t thread = DecodeThread;
  if (thread == 0) return false;
  // Linux lists each live thread of the process in this directory, so the entry's disappearance
  // shows that the thread has ended.
  const std::string task = "/proc/self/task/" + std::to_string(thread);
  for (int waited = 0; waited < timeout_ms; waited += 2) {
    if (access(task.c_str(), F_OK) != 0) return true;
    usleep(2000);
  }
  return access(task.c_str(), F_OK) != 0;
}

bool ReturnsWithin(const std::function<void()>& action, int timeout_ms) {
  // Shared with the detached thread, which may outlive this call after a timeout and still has to
  // set the promise. The action is copied for the same reason, but anything it captures by
  // reference must live as long as that thread.
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> done = returned->get_future();
  std::thread([action, returned] {
    action();
    returned->set_value();
  }).detach();
  return done.wait_for(std::chrono::milliseconds(timeout_ms)) == std::future_status::ready;
}
