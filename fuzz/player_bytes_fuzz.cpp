#include "player_bytes_fuzz.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "song.h"

namespace {

// Few enough calls that an input costs well under a millisecond, enough to pass several rows
// and, with a short pattern or a fast tempo, several song lines.
constexpr int kMaxCalls = 64;
constexpr int kMsPerFrame = 20;
constexpr int kMaxChannels = 8;
// The title that an MPT song loaded from memory gets, as a path would give it.
constexpr char kMptName[] = "fuzz.mpt";
// Both players draw on the song's generator in one instrument command; the same sequence from
// the reset on makes a seek's replay draw what the first play drew, so every register must
// match.
constexpr unsigned kRandomSeed = 1;

// The registers that playback reads after one call: AUDF and AUDC of every channel, then the
// AUDCTL of every chip.
using Registers = std::array<uint8_t, 2 * kMaxChannels + 2>;

// The registers after each call of the first play; index 0 is after the first call.
Registers Played[kMaxCalls];

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

Registers ReadRegisters(const Song& song) {
  Registers registers{};
  const int channels = song.EmulatedPokeys * 4;
  for (int c = 0; c < channels; ++c) {
    registers[2 * c] = player_GetAUDF(song, uint8_t(c));
    registers[2 * c + 1] = player_GetAUDC(song, uint8_t(c));
  }
  for (int chip = 0; chip < song.EmulatedPokeys; ++chip) {
    registers[2 * kMaxChannels + chip] = player_GetAUDCTL(song, uint8_t(chip));
  }
  return registers;
}

// One player call; false at the end, which every further call reports again.
bool Call(Song& song) {
  if (player_PlayerCall(song) >= 0) return true;
  Check(player_PlayerCall(song) < 0, "a call after the end returned 0");
  return false;
}

// Both players replay, on a seek, one call for every multiple of 20 / FPJ ms strictly before
// the target.
int64_t SeekCalls(int32_t ms, int fpj) {
  const int64_t limit = int64_t{ms} * fpj;
  return limit <= kMsPerFrame ? 0 : (limit - 1) / kMsPerFrame;
}

// A seek target chosen by the input's last bytes, from 0 to a little past the time played.
int32_t SeekTarget(const uint8_t* data, size_t size, int64_t played_ms) {
  if (size < 2) return 0;
  const uint32_t pick = uint32_t{data[size - 2]} << 8 | data[size - 1];
  return static_cast<int32_t>(pick % static_cast<uint32_t>(played_ms + 2 * kMsPerFrame + 1));
}

}  // namespace

void FuzzPlayerBytes(const uint8_t* data, size_t size, uint8_t extension_code) {
  Song song(RandomKind::kFresh);
  Check(BindPlayer(song, extension_code), "the extension code is not ours");
  if (song.Player->player_LoadBytes(song.PlayerState, data, size, kMptName) < 0) {
    player_Free(song);  // as the host's stop does after a failed load
    return;
  }
  player_Reset(song);
  SeedSongRandom(song.Random, kRandomSeed);
  const int fpj = player_GetFPJ(song);
  Check(fpj >= 1, "fewer than one player call per frame");
  const int length_ms = player_GetRealSongLengthInMs(song);
  Check(length_ms >= 0, "negative song length");

  int calls = 0;
  bool ended = false;
  while (calls < kMaxCalls && !ended) {
    ended = !Call(song);
    if (!ended) Played[calls++] = ReadRegisters(song);
  }
  // The length at load is the time of the calls that return 0 before the end; an MPT song
  // without an end marker reports one pass through its positions, so only a TMC song that
  // has not ended yet must still have at least the time played ahead.
  const int64_t played_ms = int64_t{calls} * kMsPerFrame / fpj;
  if (ended) Check(length_ms == played_ms, "length differs from the calls played");
  if (!ended && extension_code != kExtMpt) {
    Check(length_ms >= played_ms, "length shorter than the calls played");
  }

  // After the seek the song plays on exactly as it did the first time from that call on, and
  // a song that ended ends again at the same call.
  const int32_t target_ms = SeekTarget(data, size, played_ms);
  SeedSongRandom(song.Random, kRandomSeed);
  player_MakeJumpToMs(song, target_ms);
  const int64_t skipped = SeekCalls(target_ms, fpj);
  for (int64_t k = skipped; k < calls; ++k) {
    Check(Call(song), "the song ended earlier after the seek");
    Check(ReadRegisters(song) == Played[k], "registers after the seek differ from the first play");
  }
  if (ended) Check(!Call(song), "the song went on past its end after the seek");

  const char* name = player_GetSongName(song);
  Check(name != nullptr, "no song name");
  if (extension_code == kExtMpt) Check(std::strcmp(name, kMptName) == 0, "title is not the name");
  Check(player_GetRealSongLengthInMs(song) == length_ms, "length changed while playing");
  player_Free(song);
  player_Free(song);  // a second free finds no song and does nothing
}
