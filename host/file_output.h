// An output module that records every block the decode thread writes into a sound file, from
// the start to the end message, and stops at the first limit: the frames asked for, or, for a
// song that has not ended by its length, that length. The last frames are held back, so that
// a fade can be laid over the end and a song found to end after all loses nothing.
#pragma once
#include <cstdint>
#include <string>

#include "audio_format.h"
#include "output_destination.h"
#include "output_formats.h"
#include "winamp_module.h"

extern Out_Module FileOutput;
extern bool FileOutputFailed;  // the file could not be created or written

struct FileOutputPlan {
  OutputDestination* destination = nullptr;  // opened when the module opens the output
  const OutputFormat* format = nullptr;
  double quality = kDefaultQuality;  // lossy formats only
  std::string title;                 // UTF-8; empty for none
  int64_t frame_limit = -1;          // the frames asked for; -1 cuts at the song's length
  int start_ms = 0;                  // where the seek puts the song, a whole second
  int length_ms = -1;                // the song's length; -1: the module's, asked at the open
  bool wait_for_seek = false;        // no room until the seek before the first block is done
  int64_t fade_frames = 0;           // frames faded out at a cut
  bool fade_always = false;          // also at the end of a song that ends by itself
};

// The frames of a song that has not ended by its length past which the render gives up on
// it: its end may fall a little after the length the dry run found without anything cut.
constexpr int64_t kEndGraceFrames = kSampleRate;
// The most frames a plan counts, limit or fade: more than a century of sound, and small enough
// that no count overflows when it is taken to a file's rate.
constexpr int64_t kMaxPlanFrames = int64_t{1} << 47;

void PrepareFileOutput(const FileOutputPlan& plan);
// The decode thread has written the last frame the file takes (or the file failed).
bool FileOutputLimitReached();
int64_t FileOutputFrames();
// The frames the recording will hold at most, known once the output has been opened.
int64_t FileOutputExpectedFrames();
// Before Stop: whether the song ended by itself; otherwise it is cut at the limit.
void FinishFileOutput(bool song_ended);
// After Stop: the song was cut at its length, having not ended by then.
bool FileOutputCutAtLength();
// After Stop: the recording reached the most frames its format can hold (FLAC's frame count)
// before the song's end or the limit asked for.
bool FileOutputStoppedAtFormatLimit();
// Why the file could not be created or written.
const std::string& FileOutputError();
