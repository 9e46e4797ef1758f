/*
 * Writes rendered blocks to a sound file, keeping the last frames in a ring so that the end can
 * still be trimmed or faded. Start sets the limits and opens the writer; Write caps each block and
 * gives it to Hold, which pushes the oldest frames out to the writer; Close lets ReleaseEnd settle
 * the cut and then empties the ring. Finish must come before Close, because ReleaseEnd reads its
 * verdict.
 */
#include "file_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "fade.h"

FileOutput::FileOutput(const FileOutputPlan& plan)
    : plan_(plan), limit_reached_(plan.frame_limit == 0) {}

FileOutput::~FileOutput() {
  Close();
}

// Hands over the oldest frames, at most held_count_ of them, in runs that stop at the ring's end:
// with capacity 10 and the first at 7, 5 frames go as 3 from index 7 and 2 from index 0.
void FileOutput::Release(int64_t frames) {
  while (frames > 0) {
    const int64_t run = std::min(frames, held_capacity_ - held_first_);
    writer_.Write(held_.data() + held_first_ * channels_, run);
    held_first_ = (held_first_ + run) % held_capacity_;
    held_count_ -= run;
    frames -= run;
  }
}

void FileOutput::Hold(const int16_t* samples, int64_t frames) {
  if (held_capacity_ == 0) {
    writer_.Write(samples, frames);
    return;
  }
  // The oldest frames leave before new ones come in, which keeps the file in order. With capacity
  // 100 and 80 held, a block of 50 releases 30; a block of 250 releases all 80, sends its first
  // 150 straight on and fills the ring with the last 100.
  const int64_t overflow = held_count_ + frames - held_capacity_;
  if (overflow > 0) Release(std::min(overflow, held_count_));
  if (frames > held_capacity_) {  // a block longer than the ring: its front goes straight on
    writer_.Write(samples, frames - held_capacity_);
    samples += (frames - held_capacity_) * channels_;
    frames = held_capacity_;
  }
  while (frames > 0) {
    const int64_t end = (held_first_ + held_count_) % held_capacity_;
    const int64_t run = std::min(frames, held_capacity_ - end);
    std::memcpy(held_.data() + end * channels_, samples,
                static_cast<size_t>(run * channels_) * sizeof(int16_t));
    held_count_ += run;
    samples += run * channels_;
    frames -= run;
  }
}

// Trims what the grace took beyond the cut, lays the fade over the end and hands the rest on.
void FileOutput::ReleaseEnd() {
  const int64_t written = frames_written_;
  const bool cut = !song_ended_by_itself_;
  const int64_t final_frames = cut ? std::min(written, cut_frames_) : written;
  // Lowering the count drops the newest frames: with the cut at 1000 and 1300 written, the last
  // 300 go.
  held_count_ -= written - final_frames;  // never more than the grace, which the ring holds
  cut_at_length_ = cut && plan_.frame_limit < 0 && written > cut_frames_;
  stopped_at_format_limit_ = cut && format_limit_ >= 0 && final_frames >= format_limit_;
  if (plan_.fade_frames > 0 && (cut || plan_.fade_always)) {
    // A recording shorter than the fade is faded over its whole length.
    const int64_t length = std::min(plan_.fade_frames, final_frames);
    int64_t index = 0;
    for (int64_t done = held_count_ - length; done < held_count_;) {  // over the ring's two runs
      const int64_t at = (held_first_ + done) % held_capacity_;
      // index runs on across the wrap, so the curve does not start again at the ring's first slot.
      const int64_t run = std::min(held_count_ - done, held_capacity_ - at);
      ApplyFade(held_.data() + at * channels_, channels_, run, index, length);
      index += run;
      done += run;
    }
  }
  Release(held_count_);
}

bool FileOutput::Fail(const std::string& reason) {
  error_ = reason;
  failed_ = true;
  return false;
}

bool FileOutput::Start(int sample_rate, int channels, int song_length_ms) {
  const OutputFormat& format = *plan_.format;
  channels_ = channels;
  const int64_t length_ms = std::max(0, song_length_ms - plan_.start_ms);
  const int64_t length_frames = length_ms * kSampleRate / 1000;
  cut_frames_ = plan_.frame_limit >= 0 ? plan_.frame_limit : length_frames;
  // A limit asked for is exact, while a length cut takes the grace as well, to learn whether the
  // song ends shortly after.
  taken_frames_ = plan_.frame_limit >= 0 ? plan_.frame_limit : length_frames + kEndGraceFrames;
  expected_ = std::min(cut_frames_, length_frames);  // where a song that ends will have ended

  // The added frame covers the division's rounding down: 1000 frames from 44100 to 48000 Hz give
  // 1088 + 1.
  const int64_t file_frames = format.sample_rate == 0
                                  ? taken_frames_
                                  : taken_frames_ * format.sample_rate / sample_rate + 1;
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
      format_limit_ = format.max_frames;
      cut_frames_ = std::min(cut_frames_, format_limit_);
      taken_frames_ = std::min(taken_frames_, format_limit_);
      break;
  }
  target.channels = channels;
  target.song_rate = sample_rate;
  target.file_rate = format.sample_rate == 0 ? sample_rate : format.sample_rate;
  target.compression = format.lossy ? CompressionLevel(plan_.quality) : -1;
  target.title = title_;
  target.software = "kelmar " KELMAR_VERSION " (in_kelmar)";
  if (!format.lossy && (format.sndfile_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    target.reserve_bytes =
        static_cast<int64_t>(kWavHeaderReserve) + expected_ * 2 * channels;  // PCM: known size
  }
  std::string error;
  target.descriptor = OpenDestination(*plan_.destination, error);
  if (target.descriptor < 0 || !writer_.Open(target, error)) return Fail(error);

  // A fade never reaches further back than the cut, so no more than that is held.
  plan_.fade_frames = std::min(plan_.fade_frames, cut_frames_);
  // Without a frame limit the ring needs room for both the grace that may be trimmed and the fade
  // before it. With a limit and no fade it is 0, and Hold writes straight through.
  held_capacity_ = plan_.fade_frames + (plan_.frame_limit < 0 ? kEndGraceFrames : 0);
  held_.assign(static_cast<size_t>(held_capacity_ * channels), 0);
  held_first_ = 0;
  held_count_ = 0;
  open_ = true;
  return true;
}

bool FileOutput::Open(int sample_rate, int channels, int song_length_ms) {
  Close();  // a recording still open ends first
  return Start(sample_rate, channels, song_length_ms);
}

void FileOutput::Close() {
  if (!open_) return;
  // Cleared first, so that a second Close, such as the destructor's, does nothing.
  open_ = false;
  ReleaseEnd();
  std::string error;
  if (!writer_.Close(error)) Fail(error);
}

void FileOutput::Write(const int16_t* samples, int bytes) {
  if (!open_ || limit_reached_) return;
  const int64_t frames =
      std::min<int64_t>(bytes / (2 * channels_), taken_frames_ - frames_written_);
  Hold(samples, frames);
  // Counts frames taken, those still in the ring included.
  frames_written_ += frames;
  if (writer_.Failed() || frames_written_ >= taken_frames_) limit_reached_ = true;
}

int64_t FileOutput::ExpectedFrames() const {
  // At least 1, since callers divide by it to show progress.
  return std::max<int64_t>(1, expected_);
}
