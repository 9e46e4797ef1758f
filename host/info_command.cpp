// Each song is opened once, for its player alone, and closed again: the length comes from the
// player's dry run at load, so nothing is rendered.
#include "info_command.h"

#include <cstdio>

#include "library_song.h"
#include "text_format.h"
#include "voice_names.h"

namespace {

// ["L1", "L2", ...]
std::string JsonNameArray(const std::vector<std::string>& names) {
  std::string array = "[";
  for (const std::string& name : names) {
    // The opening bracket is one character, so a longer string already holds a name and needs a
    // comma. No names give [].
    if (array.size() > 1) array += ", ";
    array += JsonString(name);
  }
  return array + "]";
}

}  // namespace

// Prints one line for each song that opens. A song that fails is reported and skipped, and the
// result is then 1 even if the others succeed.
int RunInfo(const std::vector<std::string>& songs, bool json) {
  int status = 0;
  for (const std::string& song : songs) {
    const OpenedSong opened = OpenLibrarySong(song, SongUse::kPlayerAlone);
    if (!opened.check) {
      ReportError(song, SongFailureText(opened.check));
      status = 1;
      continue;
    }
    kelmar_info info;
    kelmar_song_info(opened.song.get(), &info);
    const char* label = kelmar_song_format(opened.song.get())->label;
    const int chips = info.chips;
    const int fpj = info.calls_per_frame;
    const std::vector<std::string> voices = VoiceNames(opened.song.get());
    if (json) {
      // Each song is a JSON object on its own line, with no array around them. Path, title and
      // voice names are passed through the JSON helpers, but format goes between the quotes as it
      // is, so it must hold nothing that needs escaping.
      std::printf(
          "{\"path\": %s, \"format\": \"%s\", \"chips\": %d, \"fpj\": %d, \"title\": %s, "
          "\"length_ms\": %d, \"voices\": %zu, \"voice_names\": %s}\n",
          JsonPathString(song).c_str(), info.format, chips, fpj, JsonString(info.title).c_str(),
          info.length_ms, voices.size(), JsonNameArray(voices).c_str());
    } else {
      // Shows the format's label where JSON gives info.format.
      std::printf(
          "%s: %s, %d chip%s, %d player call%s per frame, length %s (%d ms), %zu voices (%s), "
          "title \"%s\"\n",
          PathText(song).c_str(), label, chips, chips == 1 ? "" : "s", fpj, fpj == 1 ? "" : "s",
          FormatDuration(info.length_ms).c_str(), info.length_ms, voices.size(),
          VoiceNameList(voices).c_str(), TerminalText(info.title).c_str());
    }
  }
  return status;
}
