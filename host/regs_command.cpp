// One line per player call that returns 0: AUDCTL of each chip, then AUDF and AUDC of each
// channel, in lowercase hex.
#include "regs_command.h"

#include <cstdio>

#include "engine.h"
#include "engine_song.h"
#include "text_format.h"

extern "C" int kelmar_RunRegs(const std::string* song, int64_t max_calls) {
  // The trace draws only in the players' random instrument commands, from the song's own
  // generator.
  Song engine(RandomKind::kFresh);
  const SongCheck opened = OpenEngineSong(engine, *song);
  if (!opened) {
    ReportError(*song, SongFailureText(opened));
    return 1;
  }
  static const char kHex[] = "0123456789abcdef";
  char line[3 * (2 + 16) + 1];
  for (int64_t call = 0; max_calls < 0 || call < max_calls; ++call) {
    if (!engine_StepPlayer(engine)) break;
    const EngineRegisters regs = engine_Registers(engine);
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
  engine_Close(engine);
  return 0;  // whether the trace reached standard output is checked as kelmar ends
}
