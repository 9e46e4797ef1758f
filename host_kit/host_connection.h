// The host's side of the module record, filled in one place for every host: the main window
// (it owns the module's message boxes and receives the end message), the instance handle, the
// output module, and the host operations that the module calls: visualisation, DSP and the
// stream information. A host names the operations it wants to see; every other one is the
// kit's, and does nothing.
#pragma once
#include "winamp_module.h"

struct HostOperations {
  void (*SAVSAInit)(int latency_ms, int sample_rate) = nullptr;
  void (*SAVSADeInit)() = nullptr;
  void (*SAAddPCMData)(void* pcm, int channels, int bits_per_sample, int timestamp) = nullptr;
  void (*VSAAddPCMData)(void* pcm, int channels, int bits_per_sample, int timestamp) = nullptr;
  void (*VSASetInfo)(int sample_rate, int channels) = nullptr;
  void (*SetInfo)(int bitrate, int sample_rate_khz, int channels, int synched) = nullptr;
};

struct HostSide {
  OsWindow main_window = nullptr;  // POSIX: a KelmarWindow*; Windows: the HWND
  OsInstance instance = nullptr;
  Out_Module* output = nullptr;  // may be null: the module then refuses to play
  HostOperations operations{};
};

// Fills every field of the record that the host owns. The output module, when there is one,
// learns the same window and instance.
void ConnectHost(In_Module* module, const HostSide& host);
