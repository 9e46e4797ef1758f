// The media player's side of the test host: a real main window with its message loop, and
// the visualisation and stream-information operations that the input module calls.
#pragma once
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <functional>
#include <vector>

#include "winamp_module.h"

extern HWND MainWindow;

struct HostLog {
  int set_info_calls;
  int bitrate, sample_rate_khz, channels, synched;
  int savsa_init_calls, savsa_latency, savsa_rate;
  int savsa_deinit_calls;
  int vsa_set_info_calls, vsa_rate, vsa_channels;
  std::vector<int> sa_timestamps;   // SAAddPCMData, one per block
  std::vector<int> vsa_timestamps;  // VSAAddPCMData, one per block
  int pcm_calls_with_other_format;  // channel count or bits per sample not as announced
  const void* sa_pcm;               // the buffer of the first SAAddPCMData
  bool sa_from_one_buffer;
  int end_messages;            // 0x402 with both parameters 0
  int other_user_messages;     // messages from WM_USER on that are not the end message
  bool output_drained_at_end;  // the output had played everything when 0x402 came
};

bool CreateMainWindow(HINSTANCE instance);
// Fills the host's fields of the record through the host kit: the main window, the instance,
// the output and the logging host operations.
void ConnectTestHost(In_Module* mod, HINSTANCE dll, Out_Module* output);
void ResetHostLog();
HostLog SnapshotHost();

// Runs the message loop until done() holds or timeout_ms have passed; returns done().
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeout_ms);
void PumpMessagesFor(DWORD milliseconds);
