/*
 * Walks a colon-separated list of directories and returns the song files of the first one that has
 * any, so later directories serve only as fallbacks.
 */
#include "bench_songs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::vector<std::string> DefaultSongs() {
  std::string dirs = KELMAR_SONGS_DIRS;
  for (size_t begin = 0; begin <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', begin), dirs.size());
    std::vector<std::string> songs;
    std::error_code error;
    // With the error code, a directory that cannot be opened counts as empty instead of throwing.
    for (const auto& entry :
         std::filesystem::directory_iterator(dirs.substr(begin, end - begin), error)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".tmc" || extension == ".tm8" || extension == ".mpt") {
        songs.push_back(entry.path().string());
      }
    }
    if (!songs.empty()) {
      std::sort(songs.begin(), songs.end());
      return songs;
    }
    begin = end + 1;
  }
  return {};
}
