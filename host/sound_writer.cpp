#include "sound_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_libraries.h"
#include "descriptor_io.h"
#include "wav_stream_header.h"

namespace {

// One write call per 576-frame block would cost about as much as rendering a quiet song; a
// chunk of 512 KiB is one write of the system's for a WAV and leaves the encoders long runs.
// Two chunks: the decode thread fills one while the writer stores the other. More would only
// add pages touched for the first time, which the kernel clears before handing them out: a
// few percent of a whole render.
constexpr size_t kChunkSamples = 1 << 18;
constexpr int kChunks = 2;
// libsamplerate's middle setting: its passband reaches past what Opus keeps (20 kHz).
constexpr int kResampler = SRC_SINC_MEDIUM_QUALITY;

int Descriptor = -1;
DescriptorIo Io;  // what the file's writes go through, and the first that failed
SNDFILE* Sound;
int Channels = 1;
bool Reserved;
// Allocated once and left uninitialised: a short recording touches only the pages it fills.
std::unique_ptr<int16_t[]> Chunks[kChunks];
size_t ChunkSamples[kChunks];
int FirstQueued;  // the chunk the writer stores next
int Queued;       // full chunks waiting for the writer
int Filling;      // the chunk the decode thread fills, never one of those queued
bool Closing;
std::mutex ChunkMutex;
std::condition_variable ChunkQueued;
std::condition_variable ChunkStored;
std::thread Writer;
std::atomic<bool> WriteFailed;
std::string WriteError;  // set on the writer thread, read after it has ended

// The resampler's state and buffers, when the file's rate is not the song's.
SRC_STATE* Resampler;
double RateRatio = 1;
int64_t FramesIn;   // taken by the resampler so far
int64_t FramesOut;  // written by it so far
std::vector<float> ResampleIn;
std::vector<float> ResampleOut;

// Whether a write stored what it was given: none failed beneath libsndfile (its MP3 writer
// says nothing of those), and libsndfile reports nothing either.
bool Stored(sf_count_t written, sf_count_t wanted) {
  if (Io.error != 0) {
    WriteError = std::strerror(Io.error);
    return false;
  }
  if (written == wanted && Sndfile.error(Sound) == SF_ERR_NO_ERROR) return true;
  WriteError = Sndfile.strerror(Sound);
  return false;
}

bool StoreResampled(const int16_t* samples, size_t count, bool last) {
  const long frames = static_cast<long>(count / static_cast<size_t>(Channels));
  FramesIn += frames;
  // The file lasts as long as the song, to the frame: what the resampler's flush adds beyond
  // that is left out.
  const auto frames_due =
      static_cast<int64_t>(std::llround(static_cast<double>(FramesIn) * RateRatio));
  Samplerate.short_to_float(samples, ResampleIn.data(), static_cast<int>(count));
  SRC_DATA data{};
  data.data_in = ResampleIn.data();
  data.input_frames = frames;
  data.end_of_input = last ? 1 : 0;
  data.src_ratio = RateRatio;
  for (;;) {
    data.data_out = ResampleOut.data();
    data.output_frames = static_cast<long>(ResampleOut.size() / static_cast<size_t>(Channels));
    if (const int status = Samplerate.process(Resampler, &data); status != 0) {
      WriteError = std::string("resampling failed: ") + Samplerate.strerror(status);
      return false;
    }
    const sf_count_t made = std::min<sf_count_t>(data.output_frames_gen, frames_due - FramesOut);
    if (made > 0 && !Stored(Sndfile.writef_float(Sound, ResampleOut.data(), made), made)) {
      return false;
    }
    FramesOut += std::max<sf_count_t>(made, 0);
    data.data_in += data.input_frames_used * Channels;
    data.input_frames -= data.input_frames_used;
    if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return true;
  }
}

bool Store(const int16_t* samples, size_t count, bool last) {
  if (Resampler != nullptr) return StoreResampled(samples, count, last);
  const auto frames = static_cast<sf_count_t>(count / static_cast<size_t>(Channels));
  return Stored(Sndfile.writef_short(Sound, samples, frames), frames);
}

void WriterThread() {
  std::unique_lock<std::mutex> lock(ChunkMutex);
  for (;;) {
    ChunkQueued.wait(lock, [] { return Queued > 0 || Closing; });
    if (Queued == 0) return;
    const int chunk = FirstQueued;
    const bool last = Closing && Queued == 1;
    lock.unlock();
    if (!WriteFailed && !Store(Chunks[chunk].get(), ChunkSamples[chunk], last)) {
      WriteFailed = true;
    }
    lock.lock();
    FirstQueued = (FirstQueued + 1) % kChunks;
    --Queued;
    ChunkStored.notify_one();
  }
}

// Hands the chunk being filled to the writer and waits, if every chunk is full, until one
// is free again.
void QueueFilledChunk() {
  std::unique_lock<std::mutex> lock(ChunkMutex);
  ++Queued;
  ChunkQueued.notify_one();
  ChunkStored.wait(lock, [] { return Queued < kChunks; });
  Filling = (FirstQueued + Queued) % kChunks;
  ChunkSamples[Filling] = 0;
}

void SetTags(const SoundTarget& target) {
  // A format without a place for a tag refuses it; the sound is written all the same.
  if (!target.title.empty()) Sndfile.set_string(Sound, SF_STR_TITLE, target.title.c_str());
  // libsndfile's MP3 writer has no place for the software (its ID3v1 tag has none); the
  // comment, of 28 characters there, names it instead.
  if ((target.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    Sndfile.set_string(Sound, SF_STR_COMMENT, target.software.c_str());
  } else {
    Sndfile.set_string(Sound, SF_STR_SOFTWARE, target.software.c_str());
  }
}

bool IsWav(int sndfile_format) {
  const int major = sndfile_format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_RF64;
}

// A pipe: libsndfile writes each format as a stream holds it, with nothing rewritten at the
// end; a WAV gets kelmar's header and then its samples as raw frames.
SNDFILE* OpenStream(const SoundTarget& target, SF_INFO& info) {
  if (IsWav(target.sndfile_format)) {
    const std::vector<uint8_t> header =
        WavStreamHeader(target.channels, target.file_rate, target.title, target.software);
    if (!WriteAll(Io, header.data(), header.size())) return nullptr;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  }
  return Sndfile.open_fd(Descriptor, SFM_WRITE, &info, SF_FALSE);
}

void SetEncoding(const SoundTarget& target) {
  if ((target.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
    // A recording that stays below 4 GiB after all is written as a plain WAV.
    Sndfile.command(Sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  if ((target.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    int mode = SF_BITRATE_MODE_VARIABLE;
    Sndfile.command(Sound, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  }
  if (target.compression >= 0) {
    double level = target.compression;
    Sndfile.command(Sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
}

bool StartResampler(const SoundTarget& target, std::string& error) {
  Resampler = nullptr;
  if (target.file_rate == target.song_rate) return true;
  if (!LoadSamplerate(error)) return false;
  int status = 0;
  Resampler = Samplerate.create(kResampler, target.channels, &status);
  if (Resampler == nullptr) {
    error = std::string("cannot resample: ") + Samplerate.strerror(status);
    return false;
  }
  RateRatio = static_cast<double>(target.file_rate) / target.song_rate;
  FramesIn = 0;
  FramesOut = 0;
  const size_t frames = kChunkSamples / static_cast<size_t>(target.channels);
  ResampleIn.resize(kChunkSamples);
  ResampleOut.resize((static_cast<size_t>(static_cast<double>(frames) * RateRatio) + 4096) *
                     static_cast<size_t>(target.channels));
  return true;
}

void ReleaseFile() {
  if (Resampler != nullptr) Samplerate.destroy(Resampler);
  Resampler = nullptr;
  if (Descriptor >= 0) close(Descriptor);
  Descriptor = -1;
}

}  // namespace

bool OpenSoundWriter(const SoundTarget& target, std::string& error) {
  Descriptor = target.descriptor;
  struct stat status {};
  if (!LoadSndfile(error)) {
    ReleaseFile();
    return false;
  }
  if (fstat(Descriptor, &status) != 0) {
    error = std::strerror(errno);
    ReleaseFile();
    return false;
  }
  const bool pipe = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
  Io = {};
  Io.descriptor = Descriptor;
  if (!pipe && !StartDescriptorIo(Io, Descriptor)) {
    error = "it can neither seek nor take a stream as a pipe does";
    ReleaseFile();
    return false;
  }
  // Blocks reserved beyond the end of the file, so that the size stays what has been written
  // until the end; a file system that cannot reserve simply grows the file as it is written.
  // A reservation that fails part way may keep what it got, so any attempt is given back.
  Reserved = S_ISREG(status.st_mode) && target.reserve_bytes > 0;
  if (Reserved) (void)fallocate(Descriptor, FALLOC_FL_KEEP_SIZE, Io.base, target.reserve_bytes);
  SF_INFO info{};
  info.samplerate = target.file_rate;
  info.channels = target.channels;
  info.format = target.sndfile_format;
  SF_VIRTUAL_IO operations = DescriptorOperations();
  Sound =
      pipe ? OpenStream(target, info) : Sndfile.open_virtual(&operations, SFM_WRITE, &info, &Io);
  if (Sound == nullptr) {
    error = Io.error != 0 ? std::strerror(Io.error) : Sndfile.strerror(nullptr);
    ReleaseFile();
    return false;
  }
  if (!StartResampler(target, error)) {
    Sndfile.close(Sound);
    Sound = nullptr;
    ReleaseFile();
    return false;
  }
  SetEncoding(target);
  SetTags(target);
  Channels = target.channels;
  for (std::unique_ptr<int16_t[]>& chunk : Chunks) {
    if (!chunk) chunk = std::make_unique_for_overwrite<int16_t[]>(kChunkSamples);
  }
  FirstQueued = 0;
  Queued = 0;
  Filling = 0;
  Closing = false;
  ChunkSamples[0] = 0;
  WriteFailed = false;
  WriteError.clear();
  Writer = std::thread(WriterThread);
  return true;
}

void WriteSoundFrames(const int16_t* samples, int64_t frames) {
  size_t count = static_cast<size_t>(frames * Channels);
  while (count > 0) {
    const size_t room = kChunkSamples - ChunkSamples[Filling];
    const size_t taken = std::min(room, count);
    std::memcpy(Chunks[Filling].get() + ChunkSamples[Filling], samples, taken * sizeof(int16_t));
    ChunkSamples[Filling] += taken;
    samples += taken;
    count -= taken;
    if (ChunkSamples[Filling] == kChunkSamples) QueueFilledChunk();
  }
}

bool SoundWriterFailed() {
  return WriteFailed;
}

bool CloseSoundWriter(std::string& error) {
  if (Sound == nullptr) return true;
  // The last chunk goes to the writer even when empty, so that the resampler is flushed.
  {
    std::unique_lock<std::mutex> lock(ChunkMutex);
    ++Queued;
    Closing = true;
  }
  ChunkQueued.notify_one();
  Writer.join();
  bool stored = !WriteFailed;
  if (!stored) error = WriteError;
  const bool closed = Sndfile.close(Sound) == 0;
  // The encoders store their last frames as the file closes, and WAV and FLAC complete their
  // header: a full disk can show as late as that.
  if (stored && Io.error != 0) {
    stored = false;
    error = std::strerror(Io.error);
  }
  if (stored && !closed) {
    stored = false;
    error = "the file could not be completed";
  }
  Sound = nullptr;
  if (Reserved) {
    // Gives back the reserved blocks the recording did not use; a failure leaves them
    // reserved and the file complete all the same. The result is kept, not cast away, since
    // _FORTIFY_SOURCE (the packages' hardened build) warns of a cast too.
    struct stat status {};
    [[maybe_unused]] const bool given_back =
        fstat(Descriptor, &status) == 0 && ftruncate(Descriptor, status.st_size) == 0;
  }
  if (close(Descriptor) != 0 && stored) {
    stored = false;
    error = std::strerror(errno);
  }
  Descriptor = -1;
  if (Resampler != nullptr) Samplerate.destroy(Resampler);
  Resampler = nullptr;
  return stored;
}
