// The "song" block: the order in which patterns play.
//
//   line PATTERN[+T|-T] ...   one entry per channel (8 for TMC, 4 for MPT); PATTERN is a
//                             pattern number or name, "--" for no pattern; T transposes by
//                             semitones (note numbers)
//   end [POSITION]            ends the song; POSITION is where a looping player would go on
#pragma once
#include <vector>

#include "pattern_rows.h"
#include "source_text.h"

struct SongEntry {
  int pattern = -1;  // -1: no pattern on this channel
  int transpose = 0;
};

struct SongLineSource {
  int line = 0;
  std::vector<SongEntry> channels;
};

struct SongSource {
  std::vector<SongLineSource> lines;
  int end_line = 0;      // source line of "end"; 0 when the song has none
  int end_position = 0;  // the position named by "end"
};

// Reads the single song block; every line names exactly `channels` entries.
SongSource ReadSong(const SourceFile& file, const std::vector<PatternSource>& patterns,
                    int channels);
