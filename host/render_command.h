// kelmar render: songs to sound files, each on a library song of its own (or through the
// module record, as a media player plays them, with --record).
#pragma once
#include <string>
#include <vector>

#include "output_formats.h"

struct RenderOptions {
  std::vector<std::string> songs;
  std::string output;     // -o, for one song
  std::string directory;  // -d, one output per song
  std::string format;     // a format's name, or empty: by the output's extension
  double start_seconds = -1;
  double max_seconds = -1;
  double quality = kDefaultQuality;
  double fade_seconds = 0;
  bool fade_always = false;
  bool skip_existing = false;
  int jobs = 0;  // songs at once; 0: one per core
  bool progress = true;
  int worker_of = 0;    // the process id of the render of several songs that started this one
  bool record = false;  // through the module record and its decode thread, with rand()
  std::vector<std::string> mute;  // voices left out of the mix, as named on the command line
  std::vector<std::string> solo;  // the only voices in the mix, when solo_given
  bool solo_given = false;
  bool stems = false;  // a file of each voice alone beside the output
};

// More renders at once than any machine kelmar runs on has cores to give them.
constexpr int kMaxJobs = 4096;

// Returns the process exit status.
int RunRender(const RenderOptions& options);
