// A song's life: its emulator state lives as long as the object, its player state from the
// binding to the unbinding.
#include "song.h"

#include "pokey.h"
#include "song_formats.h"

Song::Song(RandomKind random_kind)
    : Random(MakeSongRandom(random_kind)), Pokey(NewPokeyState(&Random)) {}

Song::~Song() {
  UnbindPlayer(*this);
  DeletePokeyState(Pokey);
}

void UnbindPlayer(Song& song) {
  if (song.Player != nullptr && song.PlayerState != nullptr) {
    song.Player->player_Free(song.PlayerState);
    song.Player->player_DeleteState(song.PlayerState);
  }
  song.Player = nullptr;
  song.PlayerState = nullptr;
  song.Extension = kExtNone;
  song.Format = nullptr;
  song.EmulatedPokeys = 0;
  song.PlayerRate = 0;
}

bool BindPlayer(Song& song, uint8_t extension_code) {
  const SongFormat* format = FormatOfExtension(extension_code);
  if (format == nullptr) return false;  // the song bound before stays, as the host expects
  const PlayerInterface* player = format->player;
  UnbindPlayer(song);
  // Every song starts where a fresh process would; the C library's generator goes on.
  if (song.Random.kind == RandomKind::kFresh) song.Random = MakeSongRandom(RandomKind::kFresh);
  void* state = player->player_NewState(&song.Random);
  if (state == nullptr) return false;
  song.Player = player;
  song.PlayerState = state;
  song.Extension = extension_code;
  song.Format = format;
  song.EmulatedPokeys = format->chips;
  return true;
}
