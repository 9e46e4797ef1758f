// kelmar's own songs, on libkelmar: a file is checked by the host kit first (there, a regular
// file, readable, without waiting on it), then opened by the library, and a failure is told in
// the host kit's typed reasons, the same words as a start through the record.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kelmar.h"
#include "song_start.h"

struct LibrarySongCloser {
  void operator()(kelmar_song* song) const { kelmar_close(song); }
};
using LibrarySong = std::unique_ptr<kelmar_song, LibrarySongCloser>;

enum class SongUse {
  kRendering,    // sound, from a song of its own with a fresh generator
  kPlayerAlone,  // information and register traces: the player without the emulator
};

struct OpenedSong {
  LibrarySong song;  // null when the song did not open
  SongCheck check;   // why not
};

OpenedSong OpenLibrarySong(const std::string& path, SongUse use);

// The names of the song's voices, voice 0 first ("L1" ... "R4" for TMC, "1" ... "4" for MPT).
std::vector<std::string> VoiceNames(const kelmar_song* song);
