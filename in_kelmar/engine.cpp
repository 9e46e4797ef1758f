// The engine facade over a song's player slots, its render loop and the decode thread's seek.
#include "engine.h"

#include <cstring>

#include "file_types.h"
#include "pokey.h"
#include "song_formats.h"

namespace {

// Closes any open song, binds the player for the name and lets `load` load it; once loaded,
// `prepare` readies it for what comes next.
template <typename Load>
EngineOpenResult BindAndLoad(Song& song, const char* name, Load load, void (*prepare)(Song&)) {
  // The old song goes before the name is even checked, so a failed open leaves no song open.
  engine_Close(song);
  if (!BindPlayer(song, CheckFileNameExt(name))) return EngineOpenResult::kUnknownExtension;
  if (load() < 0) {
    UnbindPlayer(song);  // frees what the failed load left, as the record's stop does
    return EngineOpenResult::kNotASong;
  }
  // Comes after the load because StartRendering works out the player rate from the loaded song's
  // player.
  prepare(song);
  return EngineOpenResult::kOpened;
}

EngineOpenResult BindAndLoadBytes(Song& song, const uint8_t* data, size_t size, const char* name,
                                  void (*prepare)(Song&)) {
  // The lambda reads Player and PlayerState when BindAndLoad calls it, after binding. Its captures
  // by reference stay valid because that call ends before this function returns.
  return BindAndLoad(
      song, name, [&] { return song.Player->player_LoadBytes(song.PlayerState, data, size, name); },
      prepare);
}

}  // namespace

EngineOpenResult engine_Open(Song& song, const char* path) {
  return BindAndLoad(
      song, path, [&] { return player_LoadFile(song, path); }, StartRendering);
}

EngineOpenResult engine_OpenBytes(Song& song, const uint8_t* data, size_t size, const char* name) {
  return BindAndLoadBytes(song, data, size, name, StartRendering);
}

void engine_StartBound(Song& song) {
  StartRendering(song);
}

EngineOpenResult engine_OpenPlayerOnly(Song& song, const char* path) {
  // player_Reset alone leaves PlayerRate and the emulator as they were, and RenderFrames divides
  // by PlayerRate; such a song is meant for engine_StepPlayer.
  return BindAndLoad(
      song, path, [&] { return player_LoadFile(song, path); }, player_Reset);
}

EngineOpenResult engine_OpenBytesPlayerOnly(Song& song, const uint8_t* data, size_t size,
                                            const char* name) {
  return BindAndLoadBytes(song, data, size, name, player_Reset);
}

EngineInfo engine_Info(const Song& song) {
  EngineInfo info;
  // With no player bound, the defaults of EngineInfo are the answer.
  if (song.Player == nullptr) return info;
  info.extension = song.Extension;
  info.format = song.Format->name;
  info.chips = song.EmulatedPokeys;
  info.fpj = player_GetFPJ(song);
  info.title = player_GetSongName(song);
  info.length_ms = player_GetRealSongLengthInMs(song);
  info.ends = song.Player->player_SongEnds(song.PlayerState);
  return info;
}

int engine_NextBlock(Song& song, uint8_t* out) {
  const int bytes = get_576_samples(song);
  // Copies only what was rendered: 1152 bytes for a full mono block of 576 frames, 2304 for
  // stereo, nothing at 0.
  std::memcpy(out, song.SampleBuffer, static_cast<size_t>(bytes));
  return bytes;
}

int engine_RenderFrames(Song& song, int frames, uint32_t* levels) {
  // Set on every call, null included, so that a call without levels does not keep an earlier
  // call's array.
  SetChannelLevels(*song.Pokey, levels);
  return RenderFrames(song, frames);
}

int32_t engine_SeekMs(Song& song, int32_t target_ms) {
  // Rounds down to the second, so 12750 becomes 12000; the caller gets the rounded figure because
  // that is where the song goes.
  const int32_t whole_second_ms = SeekTargetMs(target_ms);
  SeekSong(song, whole_second_ms);
  return whole_second_ms;
}

EngineRegisters engine_Registers(const Song& song) {
  EngineRegisters regs;
  if (song.Player == nullptr) return regs;
  regs.chips = song.EmulatedPokeys;
  for (uint8_t chip = 0; chip < song.EmulatedPokeys; ++chip) {
    regs.audctl[chip] = player_GetAUDCTL(song, chip);
  }
  // Four channels to a chip: two chips fill all eight entries, while one chip leaves entries 4 to
  // 7 at zero.
  for (uint8_t c = 0; c < song.EmulatedPokeys * 4; ++c) {
    regs.audf[c] = player_GetAUDF(song, c);
    regs.audc[c] = player_GetAUDC(song, c);
  }
  return regs;
}

bool engine_StepPlayer(Song& song) {
  // A negative result is the player's sign that the song has ended, the same test that
  // RenderFrames makes.
  return player_PlayerCall(song) >= 0;
}

void engine_Close(Song& song) {
  // Unbinding also clears the player, which is what engine_Info and engine_Registers test for.
  UnbindPlayer(song);
}
