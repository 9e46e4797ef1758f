// The test host's output module. It keeps every byte the input module writes and "plays" the
// buffered sound like a sound card would, only many times faster than real time, so a whole
// song passes in moments while the input module still meets a buffer that fills and drains.
#pragma once
#include <cstddef>
#include <vector>

#include "output_module.h"

extern Out_Module RecordingOutput;

constexpr int kRecordingLatencyMs = 37;  // what Open reports
constexpr int kRecordingCapacity = 65536;

struct OutputLog {
  int open_calls;
  int open_rate, open_channels, open_bits, open_buffer_ms, open_prebuffer_ms;
  int close_calls;
  int volume_calls, last_volume;
  int pause_calls;
  bool paused;
  std::vector<int> flush_positions;
  std::vector<int> write_sizes;
  int writes_beyond_room;       // writes larger than CanWrite had reported
  const void* write_buffer;     // the buffer of the first write
  bool writes_from_one_buffer;  // every write came from that same buffer
  bool drained_and_reported;    // IsPlaying last returned 0 and nothing was written since
  size_t total_written;         // bytes since Open
  size_t written_before_flush;  // bytes written before the first Flush
};

// Starts a new recording. With hold_until_flush, CanWrite reports no room until the input
// module has flushed the output, so that a seek made right after Play comes before any block.
void ResetRecordingOutput(bool hold_until_flush);
OutputLog SnapshotOutput();
// The bytes written since Open, or since the last Flush when there was one.
std::vector<char> RecordedPcm();
