// The engine facade over the player slots, the render loop and the decode thread's seek.
#include "engine.h"

#include <cstring>

#include "file_types.h"

namespace {

uint8_t OpenExtension;

// Closes any open song, binds the player for the path and loads it; once loaded, `prepare`
// readies it for what comes next.
EngineOpenResult BindAndLoad(const char* path, void (*prepare)()) {
  engine_Close();
  const uint8_t extension = CheckFileNameExt(path);
  if (!BindPlayer(extension)) return EngineOpenResult::kUnknownExtension;
  if (player_LoadFile(path) < 0) {
    player_Free();  // as the record's stop does after a failed play
    UnbindPlayer();
    return EngineOpenResult::kNotASong;
  }
  OpenExtension = extension;
  prepare();
  return EngineOpenResult::kOpened;
}

}  // namespace

EngineOpenResult engine_Open(const char* path) {
  return BindAndLoad(path, StartRendering);
}

void engine_StartBound() {
  StartRendering();
}

EngineOpenResult engine_OpenPlayerOnly(const char* path) {
  return BindAndLoad(path, [] { player_Reset(); });
}

EngineInfo engine_Info() {
  EngineInfo info;
  if (player_PlayerCall == nullptr) return info;
  info.extension = OpenExtension;
  info.format = EmulatedPokeys == 2 ? "tmc" : "mpt";
  info.chips = EmulatedPokeys;
  info.fpj = player_GetFPJ();
  if (player_GetSongName != nullptr) info.title = player_GetSongName();
  if (player_GetRealSongLengthInMs != nullptr) info.length_ms = player_GetRealSongLengthInMs();
  return info;
}

int engine_NextBlock(uint8_t* out) {
  const int bytes = get_576_samples();
  std::memcpy(out, SampleBuffer, static_cast<size_t>(bytes));
  return bytes;
}

int32_t engine_SeekMs(int32_t target_ms) {
  const int32_t whole_second_ms = SeekTargetMs(target_ms);
  SeekSong(whole_second_ms);
  return whole_second_ms;
}

EngineRegisters engine_Registers() {
  EngineRegisters regs;
  if (player_GetAUDF == nullptr) return regs;
  regs.chips = EmulatedPokeys;
  for (uint8_t chip = 0; chip < EmulatedPokeys; ++chip) regs.audctl[chip] = player_GetAUDCTL(chip);
  for (uint8_t c = 0; c < EmulatedPokeys * 4; ++c) {
    regs.audf[c] = player_GetAUDF(c);
    regs.audc[c] = player_GetAUDC(c);
  }
  return regs;
}

bool engine_StepPlayer() {
  return player_PlayerCall() >= 0;
}

void engine_Close() {
  if (player_Free != nullptr) player_Free();
  UnbindPlayer();
  OpenExtension = kExtNone;
}
