// One song rendered into one output, from its checks to the file in place: the song file and
// the output are checked, the song plays into a file output of its own (on a library song, or
// through the record with --record), and a complete file is renamed into place while anything
// else leaves nothing behind. It reports what a user should read as lines for standard error,
// which the caller prints, so that a render of several songs can print them in the songs'
// order.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output_formats.h"
#include "render_command.h"

struct RenderJob {
  std::string song;
  std::string output;
  std::optional<uint32_t> heard;   // the voices in the output, when --mute or --solo chose them
  std::vector<std::string> stems;  // with --stems: the file of each voice alone, voice 0 first
};

// The files the job writes at once: its output and its stems.
size_t FilesOf(const RenderJob& job);

// A line "kelmar: FILE: REASON".
struct SongMessage {
  std::string file;
  std::string reason;
};

struct SongRender {
  bool rendered = false;
  std::vector<SongMessage> messages;
};

// What became of the songs of a render into a folder.
struct RenderTally {
  size_t rendered = 0;
  size_t failed = 0;
  size_t skipped = 0;
};

// Renders the job; progress draws the song's bar on standard error. Any number run at once, on
// threads of their own, when not --record (the record plays one song at a time).
SongRender RenderSong(const RenderJob& job, const OutputFormat& format,
                      const RenderOptions& options, bool progress);

// Prints the lines, with the progress bar cleared first.
void PrintMessages(const std::vector<SongMessage>& messages);

// floor(seconds x 44100) frames, held to what the file output can count: a --max-seconds or
// --fade of any size is a plan, never an overflow.
int64_t PlanFrames(double seconds);
