/*
 * Opens a song in two steps and words either refusal as one SongCheck. OpenLibrarySong runs the
 * preflight on the path first and calls the library only when that passes; CheckOf then translates
 * the library's error.
 */
#include "library_song.h"

#include <cerrno>

namespace {

SongCheck CheckOf(const kelmar_error& error) {
  switch (error.status) {
    case KELMAR_OK:
      return {};
    case KELMAR_ERROR_UNKNOWN_EXTENSION:
      return {SongFailure::kUnknownExtension};
    case KELMAR_ERROR_UNREADABLE:
      // The host kit's checks passed a moment ago: the file has changed since.
      if (error.os_error == 0) return {SongFailure::kNotRegularFile};
      if (error.os_error == ENOENT) return {SongFailure::kNoSuchFile};
      return {SongFailure::kUnreadable, error.os_error};
    default:
      return {SongFailure::kNotASong};
  }
}

}  // namespace

OpenedSong OpenLibrarySong(const std::string& path, SongUse use) {
  OpenedSong opened;
  opened.check = PreflightFile(path.c_str());
  if (!opened.check) return opened;
  kelmar_error error;
  opened.song.reset(use == SongUse::kRendering
                        ? kelmar_open_file(path.c_str(), &error)
                        : kelmar_open_file_player_only(path.c_str(), &error));
  // The error is read only when no song came back.
  if (!opened.song) opened.check = CheckOf(error);
  return opened;
}

std::vector<std::string> VoiceNames(const kelmar_song* song) {
  std::vector<std::string> names;
  // The list's size is the next index asked for: four names take calls with 0 to 4, the last one
  // answering null.
  for (const char* name;
       (name = kelmar_voice_name(song, static_cast<int>(names.size()))) != nullptr;) {
    names.emplace_back(name);
  }
  return names;
}
