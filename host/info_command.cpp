// Each song is opened once, for its player alone, and closed again: the length comes from the
// player's dry run at load, so nothing is rendered.
#include "info_command.h"

#include <cstdio>

#include "engine.h"
#include "engine_song.h"
#include "text_format.h"

extern "C" int kelmar_RunInfo(const std::vector<std::string>* song_list, bool json) {
  int status = 0;
  for (const std::string& song : *song_list) {
    Song engine(RandomKind::kFresh);
    const SongCheck opened = OpenEngineSong(engine, song);
    if (!opened) {
      ReportError(song, SongFailureText(opened));
      status = 1;
      continue;
    }
    const EngineInfo info = engine_Info(engine);
    const std::string title = info.title;  // it points into the player, which engine_Close ends
    const int chips = info.chips;
    engine_Close(engine);
    if (json) {
      std::printf(
          "{\"path\": %s, \"format\": \"%s\", \"chips\": %d, \"fpj\": %d, \"title\": %s, "
          "\"length_ms\": %d}\n",
          JsonPathString(song).c_str(), info.format, chips, info.fpj, JsonString(title).c_str(),
          info.length_ms);
    } else {
      std::printf(
          "%s: %s, %d chip%s, %d player call%s per frame, length %s (%d ms), title \"%s\"\n",
          PathText(song).c_str(), chips == 2 ? "TMC" : "MPT", chips, chips == 1 ? "" : "s",
          info.fpj, info.fpj == 1 ? "" : "s", FormatDuration(info.length_ms).c_str(),
          info.length_ms, TerminalText(title).c_str());
    }
  }
  return status;
}
