#include "sound_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "audio_libraries.h"
#include "wav_stream_header.h"

namespace {

// libsamplerate's middle setting: its passband reaches past what Opus keeps (20 kHz).
constexpr int kResampler = SRC_SINC_MEDIUM_QUALITY;

bool IsWav(int sndfile_format) {
  const int major = sndfile_format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_RF64;
}

}  // namespace

SoundWriter::~SoundWriter() {
  std::string unheard;
  Close(unheard);
}

// Whether a write stored what it was given: none failed beneath libsndfile (its MP3 writer
// says nothing of those), and libsndfile reports nothing either.
bool SoundWriter::Stored(sf_count_t written, sf_count_t wanted) {
  if (io_.error != 0) {
    write_error_ = std::strerror(io_.error);
    return false;
  }
  if (written == wanted && Sndfile.error(sound_) == SF_ERR_NO_ERROR) return true;
  write_error_ = Sndfile.strerror(sound_);
  return false;
}

bool SoundWriter::StoreResampled(const int16_t* samples, size_t count, bool last) {
  const long frames = static_cast<long>(count / static_cast<size_t>(channels_));
  frames_in_ += frames;
  // The file lasts as long as the song, to the frame: what the resampler's flush adds beyond
  // that is left out.
  const auto frames_due =
      static_cast<int64_t>(std::llround(static_cast<double>(frames_in_) * rate_ratio_));
  Samplerate.short_to_float(samples, resample_in_.data(), static_cast<int>(count));
  SRC_DATA data{};
  data.data_in = resample_in_.data();
  data.input_frames = frames;
  data.end_of_input = last ? 1 : 0;
  data.src_ratio = rate_ratio_;
  for (;;) {
    data.data_out = resample_out_.data();
    data.output_frames = static_cast<long>(resample_out_.size() / static_cast<size_t>(channels_));
    if (const int status = Samplerate.process(resampler_, &data); status != 0) {
      write_error_ = std::string("resampling failed: ") + Samplerate.strerror(status);
      return false;
    }
    const sf_count_t made = std::min<sf_count_t>(data.output_frames_gen, frames_due - frames_out_);
    if (made > 0 && !Stored(Sndfile.writef_float(sound_, resample_out_.data(), made), made)) {
      return false;
    }
    frames_out_ += std::max<sf_count_t>(made, 0);
    data.data_in += data.input_frames_used * channels_;
    data.input_frames -= data.input_frames_used;
    if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return true;
  }
}

bool SoundWriter::Store(const int16_t* samples, size_t count, bool last) {
  if (resampler_ != nullptr) return StoreResampled(samples, count, last);
  const auto frames = static_cast<sf_count_t>(count / static_cast<size_t>(channels_));
  return Stored(Sndfile.writef_short(sound_, samples, frames), frames);
}

void SoundWriter::WriterThread() {
  std::unique_lock<std::mutex> lock(chunk_mutex_);
  for (;;) {
    chunk_queued_.wait(lock, [this] { return queued_ > 0 || closing_; });
    if (queued_ == 0) return;
    const int chunk = first_queued_;
    const bool last = closing_ && queued_ == 1;
    lock.unlock();
    if (!write_failed_ && !Store(chunks_[chunk].get(), chunk_samples_[chunk], last)) {
      write_failed_ = true;
    }
    lock.lock();
    first_queued_ = (first_queued_ + 1) % kChunks;
    --queued_;
    chunk_stored_.notify_one();
  }
}

// Hands the chunk being filled to the writer and waits, if every chunk is full, until one
// is free again.
void SoundWriter::QueueFilledChunk() {
  std::unique_lock<std::mutex> lock(chunk_mutex_);
  ++queued_;
  chunk_queued_.notify_one();
  chunk_stored_.wait(lock, [this] { return queued_ < kChunks; });
  filling_ = (first_queued_ + queued_) % kChunks;
  chunk_samples_[filling_] = 0;
}

void SoundWriter::SetTags(const SoundTarget& target) {
  // A format without a place for a tag refuses it; the sound is written all the same.
  if (!target.title.empty()) Sndfile.set_string(sound_, SF_STR_TITLE, target.title.c_str());
  // libsndfile's MP3 writer has no place for the software (its ID3v1 tag has none); the
  // comment, of 28 characters there, names it instead.
  if ((target.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    Sndfile.set_string(sound_, SF_STR_COMMENT, target.software.c_str());
  } else {
    Sndfile.set_string(sound_, SF_STR_SOFTWARE, target.software.c_str());
  }
}

// A pipe: libsndfile writes each format as a stream holds it, with nothing rewritten at the
// end; a WAV gets kelmar's header and then its samples as raw frames.
SNDFILE* SoundWriter::OpenStream(const SoundTarget& target, SF_INFO& info) {
  if (IsWav(target.sndfile_format)) {
    const std::vector<uint8_t> header =
        WavStreamHeader(target.channels, target.file_rate, target.title, target.software);
    if (!WriteAll(io_, header.data(), header.size())) return nullptr;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  }
  return Sndfile.open_fd(descriptor_, SFM_WRITE, &info, SF_FALSE);
}

void SoundWriter::SetEncoding(const SoundTarget& target) {
  if ((target.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
    // A recording that stays below 4 GiB after all is written as a plain WAV.
    Sndfile.command(sound_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  if ((target.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    int mode = SF_BITRATE_MODE_VARIABLE;
    Sndfile.command(sound_, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  }
  if (target.compression >= 0) {
    double level = target.compression;
    Sndfile.command(sound_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
}

bool SoundWriter::StartResampler(const SoundTarget& target, std::string& error) {
  resampler_ = nullptr;
  if (target.file_rate == target.song_rate) return true;
  if (!LoadSamplerate(error)) return false;
  int status = 0;
  resampler_ = Samplerate.create(kResampler, target.channels, &status);
  if (resampler_ == nullptr) {
    error = std::string("cannot resample: ") + Samplerate.strerror(status);
    return false;
  }
  rate_ratio_ = static_cast<double>(target.file_rate) / target.song_rate;
  frames_in_ = 0;
  frames_out_ = 0;
  const size_t frames = kChunkSamples / static_cast<size_t>(target.channels);
  resample_in_.resize(kChunkSamples);
  resample_out_.resize((static_cast<size_t>(static_cast<double>(frames) * rate_ratio_) + 4096) *
                       static_cast<size_t>(target.channels));
  return true;
}

void SoundWriter::ReleaseFile() {
  if (resampler_ != nullptr) Samplerate.destroy(resampler_);
  resampler_ = nullptr;
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
}

bool SoundWriter::Open(const SoundTarget& target, std::string& error) {
  descriptor_ = target.descriptor;
  struct stat status {};
  if (!LoadSndfile(error)) {
    ReleaseFile();
    return false;
  }
  if (fstat(descriptor_, &status) != 0) {
    error = std::strerror(errno);
    ReleaseFile();
    return false;
  }
  const bool pipe = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
  io_ = {};
  io_.descriptor = descriptor_;
  if (!pipe && !StartDescriptorIo(io_, descriptor_)) {
    error = "it can neither seek nor take a stream as a pipe does";
    ReleaseFile();
    return false;
  }
  // Blocks reserved beyond the end of the file, so that the size stays what has been written
  // until the end; a file system that cannot reserve simply grows the file as it is written.
  // A reservation that fails part way may keep what it got, so any attempt is given back.
  reserved_ = S_ISREG(status.st_mode) && target.reserve_bytes > 0;
  if (reserved_) (void)fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, io_.base, target.reserve_bytes);
  SF_INFO info{};
  info.samplerate = target.file_rate;
  info.channels = target.channels;
  info.format = target.sndfile_format;
  SF_VIRTUAL_IO operations = DescriptorOperations();
  sound_ =
      pipe ? OpenStream(target, info) : Sndfile.open_virtual(&operations, SFM_WRITE, &info, &io_);
  if (sound_ == nullptr) {
    error = io_.error != 0 ? std::strerror(io_.error) : Sndfile.strerror(nullptr);
    ReleaseFile();
    return false;
  }
  if (!StartResampler(target, error)) {
    Sndfile.close(sound_);
    sound_ = nullptr;
    ReleaseFile();
    return false;
  }
  SetEncoding(target);
  SetTags(target);
  channels_ = target.channels;
  for (std::unique_ptr<int16_t[]>& chunk : chunks_) {
    if (!chunk) chunk = std::make_unique_for_overwrite<int16_t[]>(kChunkSamples);
  }
  first_queued_ = 0;
  queued_ = 0;
  filling_ = 0;
  closing_ = false;
  chunk_samples_[0] = 0;
  write_failed_ = false;
  write_error_.clear();
  try {
    writer_ = std::thread(&SoundWriter::WriterThread, this);
  } catch (const std::system_error& failure) {  // the system has no thread left to give
    error = std::string("cannot start the file's writer: ") + failure.what();
    Sndfile.close(sound_);
    sound_ = nullptr;
    ReleaseFile();
    return false;
  }
  return true;
}

void SoundWriter::Write(const int16_t* samples, int64_t frames) {
  size_t count = static_cast<size_t>(frames * channels_);
  while (count > 0) {
    const size_t room = kChunkSamples - chunk_samples_[filling_];
    const size_t taken = std::min(room, count);
    std::memcpy(chunks_[filling_].get() + chunk_samples_[filling_], samples,
                taken * sizeof(int16_t));
    chunk_samples_[filling_] += taken;
    samples += taken;
    count -= taken;
    if (chunk_samples_[filling_] == kChunkSamples) QueueFilledChunk();
  }
}

bool SoundWriter::Close(std::string& error) {
  if (sound_ == nullptr) return true;
  // The last chunk goes to the writer even when empty, so that the resampler is flushed.
  {
    std::unique_lock<std::mutex> lock(chunk_mutex_);
    ++queued_;
    closing_ = true;
  }
  chunk_queued_.notify_one();
  writer_.join();
  bool stored = !write_failed_;
  if (!stored) error = write_error_;
  const bool closed = Sndfile.close(sound_) == 0;
  // The encoders store their last frames as the file closes, and WAV and FLAC complete their
  // header: a full disk can show as late as that.
  if (stored && io_.error != 0) {
    stored = false;
    error = std::strerror(io_.error);
  }
  if (stored && !closed) {
    stored = false;
    error = "the file could not be completed";
  }
  sound_ = nullptr;
  if (reserved_) {
    // Gives back the reserved blocks the recording did not use; a failure leaves them
    // reserved and the file complete all the same. The result is kept, not cast away, since
    // _FORTIFY_SOURCE (the packages' hardened build) warns of a cast too.
    struct stat status {};
    [[maybe_unused]] const bool given_back =
        fstat(descriptor_, &status) == 0 && ftruncate(descriptor_, status.st_size) == 0;
  }
  if (close(descriptor_) != 0 && stored) {
    stored = false;
    error = std::strerror(errno);
  }
  descriptor_ = -1;
  if (resampler_ != nullptr) Samplerate.destroy(resampler_);
  resampler_ = nullptr;
  return stored;
}
