// Stores the frames of a recording in a sound file: libsndfile writes them on a thread of the
// writer's own, in chunks of 512 KiB, while the decode thread renders on; a file at another rate
// than the song's (Opus takes 48000 Hz only) is resampled there by libsamplerate. A descriptor
// that can seek (a file, most devices) is written through operations of kelmar's own, which see
// every failed write; a pipe or a FIFO is handed to libsndfile as one, so that each format
// writes what a stream can hold, and a WAV, which libsndfile writes to no pipe, goes there with
// a header of kelmar's own ahead of the raw samples.
#pragma once
#include <cstdint>
#include <string>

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

// Starts the file and the writer; false with the reason in error. The descriptor is the
// writer's from here on, whether it starts or not.
bool OpenSoundWriter(const SoundTarget& target, std::string& error);
// Runs on the decode thread: copies the frames and hands full chunks to the writer.
void WriteSoundFrames(const int16_t* samples, int64_t frames);
// True once a chunk could not be stored.
bool SoundWriterFailed();
// Stores what is left and closes the file; false with the reason in error when any of it
// could not be written, as the file closed too.
bool CloseSoundWriter(std::string& error);
