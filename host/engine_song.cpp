/*
 * Checks the file first, so that the engine sees only a path that passed, then turns the engine's
 * answer into a SongCheck.
 */
#include "engine_song.h"

#include "engine.h"

SongCheck OpenEngineSong(Song& song, const std::string& path) {
  const SongCheck file = PreflightFile(path.c_str());
  if (!file) return file;
  switch (engine_OpenPlayerOnly(song, path.c_str())) {
    case EngineOpenResult::kOpened:
      return {};
    case EngineOpenResult::kUnknownExtension:
      return {SongFailure::kUnknownExtension};
    case EngineOpenResult::kNotASong:
      break;
  }
  return {SongFailure::kNotASong};
}
