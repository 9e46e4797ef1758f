// A sound file that takes every block of a song's render, from the start to the song's end, and
// stops at the first limit: the frames asked for, or, for a song that has not ended by its
// length, that length. The last frames are held back, so that a fade can be laid over the end
// and a song found to end after all loses nothing. One object per render: any number of them
// write at once, each fed by one thread (the record's decode thread, or a render's own), while
// another may read how far it has come.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_format.h"
#include "output_destination.h"
#include "output_formats.h"
#include "sound_writer.h"

struct FileOutputPlan {
  OutputDestination* destination = nullptr;  // opened when the file output opens
  const OutputFormat* format = nullptr;
  double quality = kDefaultQuality;  // lossy formats only
  int64_t frame_limit = -1;          // the frames asked for; -1 cuts at the song's length
  int start_ms = 0;                  // where the seek puts the song, a whole second
  int64_t fade_frames = 0;           // frames faded out at a cut
  bool fade_always = false;          // also at the end of a song that ends by itself
};

// The frames of a song that has not ended by its length past which the render gives up on
// it: its end may fall a little after the length the dry run found without anything cut.
constexpr int64_t kEndGraceFrames = kSampleRate;
// The most frames a plan counts, limit or fade: more than a century of sound, and small enough
// that no count overflows when it is taken to a file's rate.
constexpr int64_t kMaxPlanFrames = int64_t{1} << 47;

class FileOutput {
 public:
  explicit FileOutput(const FileOutputPlan& plan);
  ~FileOutput();  // closes a file still open
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // The title the file carries (UTF-8; empty for none), known once the song is read; before
  // Open.
  void SetTitle(const std::string& title) { title_ = title; }
  // Creates the file for a song of song_length_ms (the dry run's length, known once the song
  // has loaded); a file still open ends first. False when it cannot be created (Error says
  // why).
  bool Open(int sample_rate, int channels, int song_length_ms);
  // Takes a block of interleaved 16-bit samples. Past the limit blocks are taken and dropped.
  void Write(const int16_t* samples, int bytes);
  // Once the render has ended: hands the rest to the file and closes it.
  void Close();

  // The last frame the file takes has been written (or the file failed).
  bool LimitReached() const { return limit_reached_; }
  int64_t Frames() const { return frames_written_; }
  // The frames the recording will hold at most, known once the output has been opened.
  int64_t ExpectedFrames() const;
  // Before Close: whether the song ended by itself; otherwise it is cut at the limit.
  void Finish(bool song_ended) { song_ended_by_itself_ = song_ended; }
  // After Close: the song was cut at its length, having not ended by then.
  bool CutAtLength() const { return cut_at_length_; }
  // After Close: the recording reached the most frames its format can hold (FLAC's frame
  // count) before the song's end or the limit asked for.
  bool StoppedAtFormatLimit() const { return stopped_at_format_limit_; }
  // The file could not be created or written, and why.
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& reason);
  bool Start(int sample_rate, int channels, int song_length_ms);
  void Release(int64_t frames);
  void Hold(const int16_t* samples, int64_t frames);
  void ReleaseEnd();

  FileOutputPlan plan_;
  std::string title_;
  SoundWriter writer_;
  bool open_ = false;
  int channels_ = 1;
  int64_t cut_frames_ = 0;    // where the file ends when the song does not end by itself
  int64_t taken_frames_ = 0;  // the most frames the file takes: the cut, and the grace past a
                              // length cut
  int64_t expected_ = 1;
  int64_t format_limit_ = -1;  // the most frames the format holds, when the render could reach
                               // it; else -1
  bool stopped_at_format_limit_ = false;
  bool song_ended_by_itself_ = false;
  bool cut_at_length_ = false;
  bool failed_ = false;
  std::string error_;
  std::atomic<bool> limit_reached_;
  std::atomic<int64_t> frames_written_{0};

  // The last frames written, not yet handed to the sound writer: a ring of held_capacity_
  // frames.
  std::vector<int16_t> held_;
  int64_t held_capacity_ = 0;
  int64_t held_first_ = 0;  // ring index of the oldest frame held
  int64_t held_count_ = 0;
};
