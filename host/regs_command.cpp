// Drives the player interface directly: load, reset, then one line per player call that
// returns 0: AUDCTL of each chip, then AUDF and AUDC of each channel, in lowercase hex.
#include "regs_command.h"

#include <cstdio>

#include "file_types.h"
#include "player_interface.h"
#include "text_format.h"

int RunRegs(const std::string& song, int64_t max_calls) {
  if (FILE* file = std::fopen(song.c_str(), "rb")) {
    std::fclose(file);
  } else {
    ReportError(song, "no such file");
    return 1;
  }
  if (!BindPlayer(CheckFileNameExt(song.c_str()))) {
    ReportError(song, "unrecognised extension");
    return 1;
  }
  if (player_LoadFile(song.c_str()) < 0) {
    ReportError(song, "not a TMC/MPT song");
    return 1;
  }
  player_Reset();
  static const char kHex[] = "0123456789abcdef";
  const int chips = EmulatedPokeys;
  const int channels = chips * 4;
  char line[3 * (2 + 16) + 1];
  for (int64_t call = 0; max_calls < 0 || call < max_calls; ++call) {
    if (player_PlayerCall() < 0) break;
    char* p = line;
    auto put = [&p](uint8_t value) {
      *p++ = kHex[value >> 4];
      *p++ = kHex[value & 15];
      *p++ = ' ';
    };
    for (int chip = 0; chip < chips; ++chip) put(player_GetAUDCTL(static_cast<uint8_t>(chip)));
    for (int c = 0; c < channels; ++c) {
      put(player_GetAUDF(static_cast<uint8_t>(c)));
      put(player_GetAUDC(static_cast<uint8_t>(c)));
    }
    p[-1] = '\n';
    std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
  }
  player_Free();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
