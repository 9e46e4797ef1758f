/*
 * Builds a benchmark's song list from its command line, or else from the first directory in a
 * compiled-in, colon-separated list that holds a file with a known song extension.
 */
#include "bench_songs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "file_types.h"
#include "song_formats.h"

std::vector<std::string> DefaultSongs() {
  std::string dirs = KELMAR_SONGS_DIRS;
  for (size_t begin = 0; begin <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', begin), dirs.size());
    std::vector<std::string> songs;
    std::error_code error;
    // With the error code passed, a missing directory gives an empty loop instead of an exception,
    // and the search moves on.
    for (const auto& entry :
         std::filesystem::directory_iterator(dirs.substr(begin, end - begin), error)) {
      // A song by its name, as the player takes it.
      if (FormatOfExtension(CheckFileNameExt(entry.path().filename().c_str())) != nullptr) {
        songs.push_back(entry.path().string());
      }
    }
    if (!songs.empty()) {
      // Directory iteration has no specified order; sorting keeps runs comparable.
      std::sort(songs.begin(), songs.end());
      return songs;
    }
    begin = end + 1;
  }
  return {};
}

std::vector<std::string> SongArguments(int argc, char** argv, int first, const char* option,
                                       int* count) {
  std::vector<std::string> songs;
  for (int i = first; i < argc; ++i) {
    // The value is consumed with the option, so it is not taken for a song; text that is no number
    // reads as 0 and becomes 1.
    if (std::strcmp(argv[i], option) == 0 && i + 1 < argc) {
      *count = std::max(1, std::atoi(argv[++i]));
    } else {
      songs.emplace_back(argv[i]);
    }
  }
  return songs.empty() ? DefaultSongs() : songs;
}
