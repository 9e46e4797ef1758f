// What became of a song played into a file output, by either of the two ways kelmar has of
// playing it.
#pragma once
#include "song_start.h"

struct PlayedSong {
  SongCheck check;    // why the song did not start, if it did not
  int length_ms = 0;  // the song's length, as its dry run found it
};
