// kelmar render on libkelmar: a song of its own, with a fresh generator, into the render's file
// output, and with --stems each voice alone into a file output of its own, in the same pass.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_output.h"
#include "played_song.h"

struct VoiceOutputs {
  std::optional<uint32_t> heard;   // the voices in the output; none: the song's own, all heard
  std::vector<FileOutput*> stems;  // a file output per voice, voice 0 first; empty for none
};

// Plays the song into the output from its start, or from start_ms (a whole second), to its end
// or the output's limit; progress draws the bar.
PlayedSong PlayOnLibrary(const std::string& song, FileOutput& output, const VoiceOutputs& voices,
                         int start_ms, bool progress);
