/*
 * Runs the commands of two builds as child processes, in turn, and prints the ratio of their best
 * figures. CompareBuilds drives the loop and takes a function that turns one run into a number:
 * ProcessSeconds times the whole process, while SongTableSeconds reads a time out of the table the
 * child prints. Both go through RunCommand, which waits for the child to end, so the two sides do
 * not overlap.
 */
#include "bench_compare.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_songs.h"

bool RunCommand(const std::vector<std::string>& command, std::string* output) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[1]);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves the stdio buffers copied by fork unflushed, so
    // pending table text is not printed twice, and 127 makes RunCommand return false.
    _exit(127);
  }
  // With this end still open in the parent, the read loop would never see end of file. The pipe is
  // drained before waitpid because a child blocked on a full pipe would not exit.
  close(pipe_ends[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  if (output != nullptr) *output = std::move(text);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ProcessSeconds(const std::vector<std::string>& command, double* seconds) {
  const auto start = std::chrono::steady_clock::now();
  if (!RunCommand(command, nullptr)) return false;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

std::string OwnBinary() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

int CompareBuilds(const std::vector<CompareCase>& cases, int runs, const std::string& unit,
                  const RunFigure& run) {
  std::printf("%-40s %12s %12s %9s\n", "case", ("old " + unit).c_str(), ("new " + unit).c_str(),
              "old/new");
  double old_total = 0;
  double new_total = 0;
  for (const CompareCase& c : cases) {
    double best_old = 1e300;
    double best_new = 1e300;
    for (int r = 0; r < runs; ++r) {
      double old_figure = 0;
      double new_figure = 0;
      if (!run(c.old_command, &old_figure) || !run(c.new_command, &new_figure)) {
        std::fprintf(stderr, "compare: a run of %s failed\n", c.name.c_str());
        return 1;
      }
      best_old = std::min(best_old, old_figure);
      best_new = std::min(best_new, new_figure);
    }
    // The last row divides sums, so long cases weigh more: cases of 10 / 5 and 1 / 2 show 2.00 and
    // 0.50, but 11 / 7 = 1.57 together.
    old_total += best_old;
    new_total += best_new;
    std::printf("%-40s %12.4g %12.4g %9.2f\n", c.name.c_str(), best_old, best_new,
                best_old / best_new);
    std::fflush(stdout);
  }
  std::printf("%-40s %12.4g %12.4g %9.2f\n", "all (summed)", old_total, new_total,
              old_total / new_total);
  return 0;
}

bool SongTableSeconds(const std::vector<std::string>& command, double* seconds) {
  std::string output;
  if (command.empty() || !RunCommand(command, &output)) return false;
  const std::string song = std::filesystem::path(command.back()).filename().string();
  for (size_t begin = 0; begin < output.size();) {
    const size_t end = std::min(output.find('\n', begin), output.size());
    const std::string line = output.substr(begin, end - begin);
    char name[256];
    double sound = 0;
    double best_ms = 0;
    // A heading or an "all songs" row drops out here, as its second word is not a number. A best
    // time of 250.00 ms gives 0.25.
    if (std::sscanf(line.c_str(), "%255s %lf %lf", name, &sound, &best_ms) == 3 && song == name) {
      *seconds = best_ms / 1000.0;
      return true;
    }
    begin = end + 1;
  }
  return false;
}

bool ParseCompareArgs(int argc, char** argv, CompareArgs* args) {
  if (argc < 3 || std::string(argv[1]) != "--compare") return false;
  args->old_binary = argv[2];
  args->songs = SongArguments(argc, argv, 3, "--runs", &args->runs);
  return true;
}

int CompareSongTables(const CompareArgs& args, const std::string& new_binary) {
  std::vector<CompareCase> cases;
  for (const std::string& song : args.songs) {
    // Each child does a single run, so that CompareBuilds can alternate the builds and pick the
    // best itself.
    cases.push_back({std::filesystem::path(song).filename().string(),
                     {args.old_binary, "--runs", "1", song},
                     {new_binary, "--runs", "1", song}});
  }
  return CompareBuilds(cases, args.runs, "s", SongTableSeconds);
}
