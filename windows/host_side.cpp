/*
 * Plays the host for the module under test and records what the module does to it. Host operations
 * and window messages add to one Log under one lock, and tests read it as a copy through
 * SnapshotHost. CreateMainWindow has to come first, because it initialises the lock and makes the
 * window that ConnectTestHost hands over; ResetHostLog then starts a clean record before each run.
 */
#include "host_side.h"

#include "audio_format.h"
#include "host_connection.h"
#include "recording_output.h"

HWND MainWindow = nullptr;

namespace {

// The input module calls the visualisation from its decode thread.
CRITICAL_SECTION Lock;
HostLog Log{};

// Holds the lock for the enclosing scope. Copying is deleted because a second destructor would
// leave the critical section twice.
struct Locked {
  Locked() { EnterCriticalSection(&Lock); }
  ~Locked() { LeaveCriticalSection(&Lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

constexpr UINT kFirstUserMessage = WM_USER;

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= kFirstUserMessage && message < 0x8000) {
    // Taken before this file's lock, so the output's lock is never requested while this one is
    // held. It also fixes the output's state as the message is handled.
    const bool drained = SnapshotOutput().drained_and_reported;
    Locked locked;
    if (message == kMessageSongEnded && wparam == 0 && lparam == 0) {
      ++Log.end_messages;
      Log.output_drained_at_end = drained;
    } else {
      ++Log.other_user_messages;
    }
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// The caller holds Lock. The value is 0 until VSASetInfo has run, so stereo samples that arrive
// earlier count as another format.
int AnnouncedChannels() {
  return Log.vsa_channels;
}

void SAVSAInit(int latency_ms, int sample_rate) {
  Locked locked;
  ++Log.savsa_init_calls;
  Log.savsa_latency = latency_ms;
  Log.savsa_rate = sample_rate;
}

void SAVSADeInit() {
  Locked locked;
  ++Log.savsa_deinit_calls;
}

void SAAddPCMData(void* pcm, int channels, int bits_per_sample, int timestamp) {
  Locked locked;
  // An empty timestamp list marks the first call, so this test must come before the push_back
  // below.
  if (Log.sa_timestamps.empty()) Log.sa_pcm = pcm;
  if (pcm != Log.sa_pcm) Log.sa_from_one_buffer = false;
  if (channels != AnnouncedChannels() || bits_per_sample != kBitsPerSample)
    ++Log.pcm_calls_with_other_format;
  Log.sa_timestamps.push_back(timestamp);
}

void VSAAddPCMData(void*, int channels, int bits_per_sample, int timestamp) {
  Locked locked;
  if (channels != AnnouncedChannels() || bits_per_sample != kBitsPerSample)
    ++Log.pcm_calls_with_other_format;
  Log.vsa_timestamps.push_back(timestamp);
}

void VSASetInfo(int sample_rate, int channels) {
  Locked locked;
  ++Log.vsa_set_info_calls;
  Log.vsa_rate = sample_rate;
  Log.vsa_channels = channels;
}

void SetInfo(int bitrate, int sample_rate_khz, int channels, int synched) {
  Locked locked;
  ++Log.set_info_calls;
  Log.bitrate = bitrate;
  Log.sample_rate_khz = sample_rate_khz;
  Log.channels = channels;
  Log.synched = synched;
}

}  // namespace

bool CreateMainWindow(HINSTANCE instance) {
  InitializeCriticalSection(&Lock);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = MainWindowProcedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = "KelmarTestHostMain";
  if (RegisterClassA(&window_class) == 0) return false;
  MainWindow =
      CreateWindowA("KelmarTestHostMain", "Kelmar test host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                    CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance, nullptr);
  return MainWindow != nullptr;
}

void ConnectTestHost(In_Module* mod, HINSTANCE dll, Out_Module* output) {
  // clang-format off
  ConnectHost(mod, {.main_window = MainWindow, .instance = dll, .output = output,
                    .operations = {.SAVSAInit = SAVSAInit, .SAVSADeInit = SAVSADeInit,
                                   .SAAddPCMData = SAAddPCMData, .VSAAddPCMData = VSAAddPCMData,
                                   .VSASetInfo = VSASetInfo, .SetInfo = SetInfo}});
  // clang-format on
}

void ResetHostLog() {
  Locked locked;
  Log = HostLog{};
  // The flag is only ever cleared by a differing buffer, so it has to start as true; the zeroed
  // log would leave it false.
  Log.sa_from_one_buffer = true;
}

HostLog SnapshotHost() {
  Locked locked;
  return Log;
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // Tested after the queue is drained, so done() sees the effect of every message just
    // dispatched. With a timeout of 0 the queue is still drained and done() tested once.
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Sleeps until input arrives, but for 5 ms at most, because done() may depend on work of
    // another thread that posts no message here.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

void PumpMessagesFor(DWORD milliseconds) {
  PumpMessagesUntil([] { return false; }, milliseconds);
}
