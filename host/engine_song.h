// Opening a song for the commands that use the engine facade directly (kelmar_engine.so): the
// host kit's file preflight, then the engine's own verdict, in the same typed result as a
// start through the record.
#pragma once
#include <string>

#include "song_start.h"

struct Song;

// Opens the song in `song` for the player alone (engine_OpenPlayerOnly); engine_Close ends it.
SongCheck OpenEngineSong(Song& song, const std::string& path);
