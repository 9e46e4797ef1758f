// A song rendered into the file output, through one of the two ways kelmar has of playing it.
#pragma once
#include <string>

#include "file_output.h"
#include "render_command.h"
#include "song_start.h"

struct PlayedSong {
  SongCheck check;    // why the song did not start, if it did not
  int length_ms = 0;  // the song's length, as its dry run found it
};

// Plays the song into the file output on a library song of its own, with a fresh generator:
// from its start, or from the whole second of --start, to its end or the output's limit.
PlayedSong PlayOnLibrary(const std::string& song, FileOutputPlan plan,
                         const RenderOptions& options);
