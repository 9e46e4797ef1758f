// kelmar render --record: the song played through the module record (in_kelmar.so) and its
// decode thread into the render's file output, as a media player plays it, with the C library's
// rand(). The module must be loaded (module_host.h).
#pragma once
#include <string>

#include "file_output.h"
#include "played_song.h"

// From the song's start, or after a seek through the record to start_ms (>= 0; the module
// rounds it down to a whole second), to its end or the output's limit; progress draws the bar.
PlayedSong PlayThroughRecord(const std::string& song, FileOutput& output, int start_ms,
                             bool progress);
