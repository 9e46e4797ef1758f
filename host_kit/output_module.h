// Output modules built from a table of named operations. A host writes only the operations its
// output has; each one left out does nothing and reports nothing to do (no dialogs, no room,
// not playing, time 0; the written time is the output time). Whether the module could open the
// output is kept by the kit, so that a host learns why a song did not start from the kit's
// typed result (song_start.h), not from a flag of each output module.
//
//   constexpr OutputOperations kMyOperations = {.description = "...", .open = Open, ...};
//   Out_Module MyOutput = BuildOutputModule<kMyOperations>();
//
// The tables are written a group of operations a line (open and close; the blocks; pause,
// volume, pan and flush; the times), which clang-format would spread one a line.
#pragma once
#include "or_default.h"
#include "winamp_module.h"

struct OutputOperations {
  const char* description = "";
  // The latency in ms, or a negative value when the output cannot be opened.
  int (*open)(int sample_rate, int channels, int bits_per_sample, int buffer_ms,
              int prebuffer_ms) = nullptr;
  void (*close)() = nullptr;
  int (*write)(char* buffer, int length) = nullptr;
  int (*can_write)() = nullptr;  // bytes the output takes now
  int (*is_playing)() = nullptr;
  int (*pause)(int pause) = nullptr;
  void (*set_volume)(int volume) = nullptr;  // kVolumeUnchanged keeps the volume
  void (*set_pan)(int pan) = nullptr;
  void (*flush)(int position_ms) = nullptr;
  int (*get_output_time)() = nullptr;
  int (*get_written_time)() = nullptr;
};

// The version of the output module records that the kit builds.
constexpr int kOutModuleVersion = 0x10;

// How the last Open of an output module built by the kit went.
enum class OutputOpen : unsigned char { kNotAsked, kOpened, kFailed };
OutputOpen LastOutputOpen();
void ForgetOutputOpen();
// Called by every built Open with the output's answer, which it returns.
int NoteOutputOpen(int latency_ms);

namespace output_module_defaults {
inline void NoDialog(OsWindow) {}
inline void NoSetup() {}
inline int Opened(int, int, int, int, int) {
  return 0;
}
inline void Nothing() {}
inline int NoWrite(char*, int) {
  return 0;
}
inline int None() {
  return 0;
}
inline int NoPause(int) {
  return 0;
}
inline void NoLevel(int) {}
}  // namespace output_module_defaults

template <const OutputOperations& kOperations>
constexpr Out_Module BuildOutputModule() {
  using namespace output_module_defaults;
  constexpr auto output_time = OrDefault(kOperations.get_output_time, None);
  return {
      .version = kOutModuleVersion,
      .description = kOperations.description,
      .id = 0,
      .hMainWindow = nullptr,
      .hDllInstance = nullptr,
      .Config = NoDialog,
      .About = NoDialog,
      .Init = NoSetup,
      .Quit = NoSetup,
      .Open =
          [](int sample_rate, int channels, int bits_per_sample, int buffer_ms, int prebuffer_ms) {
            return NoteOutputOpen(OrDefault(kOperations.open, Opened)(
                sample_rate, channels, bits_per_sample, buffer_ms, prebuffer_ms));
          },
      .Close = OrDefault(kOperations.close, Nothing),
      .Write = OrDefault(kOperations.write, NoWrite),
      .CanWrite = OrDefault(kOperations.can_write, None),
      .IsPlaying = OrDefault(kOperations.is_playing, None),
      .Pause = OrDefault(kOperations.pause, NoPause),
      .SetVolume = OrDefault(kOperations.set_volume, NoLevel),
      .SetPan = OrDefault(kOperations.set_pan, NoLevel),
      .Flush = OrDefault(kOperations.flush, NoLevel),
      .GetOutputTime = output_time,
      .GetWrittenTime = OrDefault(kOperations.get_written_time, output_time),
  };
}
