#include "bench_songs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "song_formats.h"

namespace {

// Names the song formats' table lists, by their extension exactly as written there.
bool IsSongName(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  bool found = false;
  ForEachExtension([&](const SongFormat&, const SongExtension& song_extension) {
    found = found || extension == std::string(".") + song_extension.name;
  });
  return found;
}

}  // namespace

std::vector<std::string> DefaultSongs() {
  std::string dirs = KELMAR_SONGS_DIRS;
  for (size_t begin = 0; begin <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', begin), dirs.size());
    std::vector<std::string> songs;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(dirs.substr(begin, end - begin), error)) {
      if (IsSongName(entry.path())) songs.push_back(entry.path().string());
    }
    if (!songs.empty()) {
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
    if (std::strcmp(argv[i], option) == 0 && i + 1 < argc) {
      *count = std::max(1, std::atoi(argv[++i]));
    } else {
      songs.emplace_back(argv[i]);
    }
  }
  return songs.empty() ? DefaultSongs() : songs;
}
