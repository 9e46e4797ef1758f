// kelmar render: songs to WAV or FLAC files, through the module as a media player plays them.
#pragma once
#include <string>
#include <vector>

struct RenderOptions {
  std::vector<std::string> songs;
  std::string output;     // -o, for one song
  std::string directory;  // -d, one output per song
  std::string format;     // "wav", "flac" or empty: by the output's extension
  double start_seconds = -1;
  double max_seconds = -1;
  int jobs = 1;
  bool progress = true;
};

// Returns the process exit status.
int RunRender(const RenderOptions& options);
