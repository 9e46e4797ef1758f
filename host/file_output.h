// An output module that records every block the decode thread writes into a sound file,
// from the start to the end message, optionally cut at an exact number of frames.
#pragma once
#include <cstdint>
#include <string>

#include "winamp_module.h"

extern Out_Module FileOutput;
extern bool FileOutputFailed;  // the file could not be created or written

// Sets up the next recording: the file path, the libsndfile major format, the number of frames
// to keep (-1 for all) and whether the output reports no room until the seek before the first
// block has flushed it.
void PrepareFileOutput(const std::string& path, int major_format, int64_t frame_limit,
                       bool wait_for_seek);
bool FileOutputLimitReached();
int64_t FileOutputFrames();
