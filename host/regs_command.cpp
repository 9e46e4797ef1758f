// One line per player call that returns 0: AUDCTL of each chip, then AUDF and AUDC of each
// channel, in lowercase hex.
#include "regs_command.h"

#include <cstdio>

#include "library_song.h"
#include "text_format.h"

int RunRegs(const std::string& song, int64_t max_calls) {
  // The trace draws only in the players' random instrument commands, from the song's own
  // generator.
  const OpenedSong opened = OpenLibrarySong(song, SongUse::kPlayerAlone);
  if (!opened.check) {
    ReportError(song, SongFailureText(opened.check));
    return 1;
  }
  static const char kHex[] = "0123456789abcdef";
  char line[3 * (2 + 16) + 1];
  for (int64_t call = 0; max_calls < 0 || call < max_calls; ++call) {
    if (kelmar_step_player(opened.song.get()) != 1) break;
    kelmar_registers regs;
    kelmar_song_registers(opened.song.get(), &regs);
    char* p = line;
    auto put = [&p](uint8_t value) {
      *p++ = kHex[value >> 4];
      *p++ = kHex[value & 15];
      *p++ = ' ';
    };
    for (int chip = 0; chip < regs.chips; ++chip) put(regs.audctl[chip]);
    for (int c = 0; c < regs.chips * 4; ++c) {
      put(regs.audf[c]);
      put(regs.audc[c]);
    }
    p[-1] = '\n';
    std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
  }
  return 0;  // whether the trace reached standard output is checked as kelmar ends
}
