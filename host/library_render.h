// kelmar render on libkelmar: a song of its own, with a fresh generator, into the render's file
// output.
#pragma once
#include <string>

#include "file_output.h"
#include "played_song.h"

// Plays the song into the output from its start, or from start_ms (a whole second), to its end
// or the output's limit; progress draws the bar.
PlayedSong PlayOnLibrary(const std::string& song, FileOutput& output, int start_ms, bool progress);
