#include "file_output.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio_format.h"
#include "fade.h"
#include "module_host.h"
#include "output_module.h"
#include "sound_writer.h"

bool FileOutputFailed;

namespace {

constexpr int kRoomForBlocks = 1 << 20;  // a file always has room

FileOutputPlan Plan;
bool Open_;
int Channels = 1;
int OutputTimeBaseMs;
int64_t CutFrames;    // where the file ends when the song does not end by itself
int64_t TakenFrames;  // the most frames the file takes: the cut, and the grace past a length cut
int64_t Expected;
int64_t FormatLimit;  // the most frames the format holds, when the render could reach it; else -1
bool StoppedAtFormatLimit;
bool SongEndedByItself;
bool CutAtLength;
std::string Error;
std::atomic<bool> SeekDone;
std::atomic<bool> LimitReached;
std::atomic<int64_t> FramesWritten;

// The last frames written, not yet handed to the sound writer: a ring of HeldCapacity frames.
std::vector<int16_t> Held;
int64_t HeldCapacity;
int64_t HeldFirst;  // ring index of the oldest frame held
int64_t HeldCount;

void Release(int64_t frames) {
  while (frames > 0) {
    const int64_t run = std::min(frames, HeldCapacity - HeldFirst);
    WriteSoundFrames(Held.data() + HeldFirst * Channels, run);
    HeldFirst = (HeldFirst + run) % HeldCapacity;
    HeldCount -= run;
    frames -= run;
  }
}

void Hold(const int16_t* samples, int64_t frames) {
  if (HeldCapacity == 0) {
    WriteSoundFrames(samples, frames);
    return;
  }
  const int64_t overflow = HeldCount + frames - HeldCapacity;
  if (overflow > 0) Release(std::min(overflow, HeldCount));
  if (frames > HeldCapacity) {  // a block longer than the ring: its front goes straight on
    WriteSoundFrames(samples, frames - HeldCapacity);
    samples += (frames - HeldCapacity) * Channels;
    frames = HeldCapacity;
  }
  while (frames > 0) {
    const int64_t end = (HeldFirst + HeldCount) % HeldCapacity;
    const int64_t run = std::min(frames, HeldCapacity - end);
    std::memcpy(Held.data() + end * Channels, samples,
                static_cast<size_t>(run * Channels) * sizeof(int16_t));
    HeldCount += run;
    samples += run * Channels;
    frames -= run;
  }
}

// Trims what the grace took beyond the cut, lays the fade over the end and hands the rest on.
void ReleaseEnd() {
  const int64_t written = FramesWritten;
  const bool cut = !SongEndedByItself;
  const int64_t final_frames = cut ? std::min(written, CutFrames) : written;
  HeldCount -= written - final_frames;  // never more than the grace, which the ring holds
  CutAtLength = cut && Plan.frame_limit < 0 && written > CutFrames;
  StoppedAtFormatLimit = cut && FormatLimit >= 0 && final_frames >= FormatLimit;
  if (Plan.fade_frames > 0 && (cut || Plan.fade_always)) {
    const int64_t length = std::min(Plan.fade_frames, final_frames);
    int64_t index = 0;
    for (int64_t done = HeldCount - length; done < HeldCount;) {  // over the ring's two runs
      const int64_t at = (HeldFirst + done) % HeldCapacity;
      const int64_t run = std::min(HeldCount - done, HeldCapacity - at);
      ApplyFade(Held.data() + at * Channels, Channels, run, index, length);
      index += run;
      done += run;
    }
  }
  Release(HeldCount);
}

void Close();

bool Fail(const std::string& reason) {
  Error = reason;
  FileOutputFailed = true;
  return false;
}

bool Start(int sample_rate, int channels) {
  const OutputFormat& format = *Plan.format;
  Channels = channels;
  // The song's length comes from the dry run at load, which has happened when the output opens.
  const int song_ms = Plan.length_ms >= 0 ? Plan.length_ms : Module->GetLength();
  const int64_t length_ms = std::max(0, song_ms - Plan.start_ms);
  const int64_t length_frames = length_ms * kSampleRate / 1000;
  CutFrames = Plan.frame_limit >= 0 ? Plan.frame_limit : length_frames;
  TakenFrames = Plan.frame_limit >= 0 ? Plan.frame_limit : length_frames + kEndGraceFrames;
  Expected = std::min(CutFrames, length_frames);  // where a song that ends will have ended

  const int64_t file_frames =
      format.sample_rate == 0 ? TakenFrames : TakenFrames * format.sample_rate / sample_rate + 1;
  SoundTarget target;
  target.sndfile_format = format.sndfile_format;
  switch (ChooseContainer(format, file_frames, channels)) {
    case Container::kAsNamed:
      break;
    case Container::kRf64:
      target.sndfile_format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
      break;
    case Container::kTooLong:
      // The recording stops where the format ends, and the host says so.
      FormatLimit = format.max_frames;
      CutFrames = std::min(CutFrames, FormatLimit);
      TakenFrames = std::min(TakenFrames, FormatLimit);
      break;
  }
  target.channels = channels;
  target.song_rate = sample_rate;
  target.file_rate = format.sample_rate == 0 ? sample_rate : format.sample_rate;
  target.compression = format.lossy ? CompressionLevel(Plan.quality) : -1;
  target.title = Plan.title;
  target.software = "kelmar " KELMAR_VERSION " (in_kelmar)";
  if (!format.lossy && (format.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    target.reserve_bytes =
        static_cast<int64_t>(kWavHeaderReserve) + Expected * 2 * channels;  // PCM: known size
  }
  std::string error;
  target.descriptor = OpenDestination(*Plan.destination, error);
  if (target.descriptor < 0 || !OpenSoundWriter(target, error)) return Fail(error);

  // A fade never reaches further back than the cut, so no more than that is held.
  Plan.fade_frames = std::min(Plan.fade_frames, CutFrames);
  HeldCapacity = Plan.fade_frames + (Plan.frame_limit < 0 ? kEndGraceFrames : 0);
  Held.assign(static_cast<size_t>(HeldCapacity * channels), 0);
  HeldFirst = 0;
  HeldCount = 0;
  Open_ = true;
  return true;
}

int Open(int sample_rate, int channels, int, int, int) {
  Close();  // a recording still open ends first
  return Start(sample_rate, channels) ? 0 : -1;
}

// Runs after the decode thread has ended.
void Close() {
  if (!Open_) return;
  Open_ = false;
  ReleaseEnd();
  std::string error;
  if (!CloseSoundWriter(error)) Fail(error);
}

// Runs on the decode thread. Past the limit, blocks are taken and dropped, so that the decode
// thread does not sleep while the host stops it.
int Write(char* buffer, int length) {
  if (!Open_ || LimitReached) return 0;
  const int64_t frames = std::min<int64_t>(length / (2 * Channels), TakenFrames - FramesWritten);
  Hold(reinterpret_cast<const int16_t*>(buffer), frames);
  FramesWritten += frames;
  if (SoundWriterFailed() || FramesWritten >= TakenFrames) {
    LimitReached = true;
    WakeHost();
  }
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
  return OutputTimeBaseMs + static_cast<int>(FramesWritten * 1000 / kSampleRate);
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

Out_Module FileOutput = BuildOutputModule<kFileOperations>();

void PrepareFileOutput(const FileOutputPlan& plan) {
  Plan = plan;
  FileOutputFailed = false;
  Error.clear();
  Open_ = false;
  OutputTimeBaseMs = 0;
  FramesWritten = 0;
  Expected = 1;
  SongEndedByItself = false;
  CutAtLength = false;
  FormatLimit = -1;
  StoppedAtFormatLimit = false;
  SeekDone = !plan.wait_for_seek;
  LimitReached = plan.frame_limit == 0;
}

bool FileOutputLimitReached() {
  return LimitReached;
}

int64_t FileOutputFrames() {
  return FramesWritten;
}

int64_t FileOutputExpectedFrames() {
  return std::max<int64_t>(1, Expected);
}

void FinishFileOutput(bool song_ended) {
  SongEndedByItself = song_ended;
}

bool FileOutputCutAtLength() {
  return CutAtLength;
}

bool FileOutputStoppedAtFormatLimit() {
  return StoppedAtFormatLimit;
}

const std::string& FileOutputError() {
  return Error;
}
