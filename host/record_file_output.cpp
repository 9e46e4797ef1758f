#include "record_file_output.h"

#include <atomic>

#include "module_host.h"
#include "output_module.h"

namespace {

constexpr int kRoomForBlocks = 1 << 20;  // a file always has room

FileOutput* Output;
std::atomic<bool> SeekDone;
std::atomic<int> OutputTimeBaseMs;

// The song's length comes from the dry run at load, which has happened when the output opens.
int Open(int sample_rate, int channels, int, int, int) {
  return Output->Open(sample_rate, channels, Module->GetLength()) ? 0 : -1;
}

// Runs after the decode thread has ended.
void Close() {
  Output->Close();
}

// Runs on the decode thread.
int Write(char* buffer, int length) {
  if (Output->LimitReached()) return 0;
  Output->Write(reinterpret_cast<const int16_t*>(buffer), length);
  if (Output->LimitReached()) WakeHost();
  return 0;
}

int CanWrite() {
  return SeekDone ? kRoomForBlocks : 0;
}

// The host seeks only before the first block, so there is nothing to drop.
void Flush(int position_ms) {
  OutputTimeBaseMs = position_ms;
  SeekDone = true;
}

int GetOutputTime() {
  return OutputTimeBaseMs + static_cast<int>(Output->Frames() * 1000 / kSampleRate);
}

// Everything written has been stored, so nothing is still playing; pause, volume and pan have
// no meaning for a file. The kit's defaults answer those.
// clang-format off
constexpr OutputOperations kFileOperations = {
    .description = "kelmar file writer",
    .open = Open, .close = Close,
    .write = Write, .can_write = CanWrite, .flush = Flush,
    .get_output_time = GetOutputTime};
// clang-format on

}  // namespace

Out_Module RecordFileOutput = BuildOutputModule<kFileOperations>();

void AttachRecordFileOutput(FileOutput* output, bool wait_for_seek) {
  Output = output;
  OutputTimeBaseMs = 0;
  SeekDone = !wait_for_seek;
}
