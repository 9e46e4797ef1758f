// Old against new: the same measurement on two builds' binaries, interleaved run by run so that
// both see the same load on a shared machine, best of N runs each, with the ratio per case.
#pragma once
#include <functional>
#include <string>
#include <vector>

// One thing measured on both builds: a name for the table and each build's command line.
struct CompareCase {
  std::string name;
  std::vector<std::string> old_command;
  std::vector<std::string> new_command;
};

// Runs a command and returns what it wrote to its standard output, or false when it could not
// start or exited with a failure.
bool RunCommand(const std::vector<std::string>& command, std::string* output);

// Turns one run of a command into the figure compared (lower is better, e.g. seconds), or
// false when the run failed or printed no figure.
using RunFigure = std::function<bool(const std::vector<std::string>& command, double* figure)>;

// Runs every case `runs` times on each build, old and new in turn, keeps each side's lowest
// figure and prints a table with old / new per case (above 1: the new build is faster) and the
// ratio of the summed figures. Returns the process exit status.
int CompareBuilds(const std::vector<CompareCase>& cases, int runs, const std::string& unit,
                  const RunFigure& run);

// The figure of a whole process run: its wall time in seconds.
bool ProcessSeconds(const std::vector<std::string>& command, double* seconds);

// The path of the running binary, to run the new side as a child process like the old one.
std::string OwnBinary();

// The figure of a run of a benchmark that prints a song table (song_bench, render_bench): the
// "best ms" column of the song's row, in seconds. The song is the command's last word.
bool SongTableSeconds(const std::vector<std::string>& command, double* seconds);

// Parses `--compare OLD [--runs N] [SONG...]` from argv[1] on; false when argv has no
// --compare first.
struct CompareArgs {
  std::string old_binary;
  int runs = 5;
  std::vector<std::string> songs;
};
bool ParseCompareArgs(int argc, char** argv, CompareArgs* args);

// Compares two builds of a benchmark that prints a song table, one song per run and process:
// `binary --runs 1 SONG` for each; without songs, the default ones.
int CompareSongTables(const CompareArgs& args, const std::string& new_binary);
