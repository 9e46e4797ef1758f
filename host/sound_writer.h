// Stores the frames of a recording in a sound file: libsndfile writes them on a thread of the
// writer's own, in chunks of 512 KiB, while the render goes on; a file at another rate
// than the song's (Opus takes 48000 Hz only) is resampled there by libsamplerate. A descriptor
// that can seek (a file, most devices) is written through operations of kelmar's own, which see
// every failed write; a pipe or a FIFO is handed to libsndfile as one, so that each format
// writes what a stream can hold, and a WAV, which libsndfile writes to no pipe, goes there with
// a header of kelmar's own ahead of the raw samples.
#pragma once
#include <samplerate.h>
#include <sndfile.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "descriptor_io.h"

struct SoundTarget {
  int descriptor = -1;     // open for writing; the writer closes it
  int sndfile_format = 0;  // major format | subtype, as libsndfile names them
  int channels = 1;
  int song_rate = 44100;      // the rate of the frames handed in
  int file_rate = 44100;      // the rate of the file
  double compression = -1;    // libsndfile's compression level, -1 to leave its default
  std::string title;          // UTF-8; empty writes none
  std::string software;       // UTF-8
  int64_t reserve_bytes = 0;  // disk space reserved up front, when the size is known
};

// One sound file being written; any number of them at once, each used by one render thread
// (the writer's own thread is the object's business).
class SoundWriter {
 public:
  SoundWriter() = default;
  ~SoundWriter();  // a file still open is closed, its outcome unheard
  SoundWriter(const SoundWriter&) = delete;
  SoundWriter& operator=(const SoundWriter&) = delete;

  // Starts the file and the writer; false with the reason in error. The descriptor is the
  // writer's from here on, whether it starts or not.
  bool Open(const SoundTarget& target, std::string& error);
  // Copies the frames and hands full chunks to the writer.
  void Write(const int16_t* samples, int64_t frames);
  // True once a chunk could not be stored.
  bool Failed() const { return write_failed_; }
  // Stores what is left and closes the file; false with the reason in error when any of it
  // could not be written, as the file closed too.
  bool Close(std::string& error);

 private:
  // One write call per 576-frame block would cost about as much as rendering a quiet song; a
  // chunk of 512 KiB is one write of the system's for a WAV and leaves the encoders long runs.
  // Two chunks: the render fills one while the writer stores the other. More would only add
  // pages touched for the first time, which the kernel clears before handing them out: a few
  // percent of a whole render.
  static constexpr size_t kChunkSamples = 1 << 18;
  static constexpr int kChunks = 2;

  bool Stored(sf_count_t written, sf_count_t wanted);
  bool StoreResampled(const int16_t* samples, size_t count, bool last);
  bool Store(const int16_t* samples, size_t count, bool last);
  void WriterThread();
  void QueueFilledChunk();
  SNDFILE* OpenStream(const SoundTarget& target, SF_INFO& info);
  void SetEncoding(const SoundTarget& target);
  void SetTags(const SoundTarget& target);
  bool StartResampler(const SoundTarget& target, std::string& error);
  void ReleaseFile();

  int descriptor_ = -1;
  DescriptorIo io_;  // what the file's writes go through, and the first that failed
  SNDFILE* sound_ = nullptr;
  int channels_ = 1;
  bool reserved_ = false;
  // Allocated at the open and left uninitialised: a short recording touches only the pages it
  // fills.
  std::unique_ptr<int16_t[]> chunks_[kChunks];
  size_t chunk_samples_[kChunks] = {};
  int first_queued_ = 0;  // the chunk the writer stores next
  int queued_ = 0;        // full chunks waiting for the writer
  int filling_ = 0;       // the chunk the render fills, never one of those queued
  bool closing_ = false;
  std::mutex chunk_mutex_;
  std::condition_variable chunk_queued_;
  std::condition_variable chunk_stored_;
  std::thread writer_;
  std::atomic<bool> write_failed_{false};
  std::string write_error_;  // set on the writer thread, read after it has ended

  // The resampler's state and buffers, when the file's rate is not the song's.
  SRC_STATE* resampler_ = nullptr;
  double rate_ratio_ = 1;
  int64_t frames_in_ = 0;   // taken by the resampler so far
  int64_t frames_out_ = 0;  // written by it so far
  std::vector<float> resample_in_;
  std::vector<float> resample_out_;
};
