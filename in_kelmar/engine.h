// The engine facade: a song opened by path, without the module record, its decode thread or an
// output module. The library, benchmarks, fuzz targets, tests and front-ends that are not the
// record (the browser build, the GStreamer element) reach the players and the emulator through
// it, so that every one of them renders and seeks exactly as playback does.
//
// Every call works on the Song it is given; a Song holds one song at a time, and any number of
// Songs play at once, each used from one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "song.h"

enum class EngineOpenResult : uint8_t {
  kOpened,
  kUnknownExtension,  // the name's extension is not one of ours
  kNotASong,          // the player could not load the file (missing, unreadable, malformed)
};

struct EngineInfo {
  uint8_t extension = kExtNone;  // kExtTmc, kExtTm8 or kExtMpt
  const char* format = "";       // "tmc" (also for .tm8) or "mpt"
  uint8_t chips = 0;             // 2 for TMC (stereo), 1 for MPT (mono)
  int fpj = 0;                   // player calls per frame
  const char* title = "";        // TMC: the song's name; MPT: the path as opened
  int32_t length_ms = 0;         // the length dry run's figure
  bool ends = false;             // the song ends by itself (else it repeats for ever)
};

struct EngineRegisters {
  uint8_t chips = 0;
  uint8_t audctl[2] = {};
  uint8_t audf[8] = {};
  uint8_t audc[8] = {};
};

// Closes any open song, then binds the player for the path's extension, loads the file and
// prepares rendering exactly as playback does (which seeds the emulator from the song's
// generator).
EngineOpenResult engine_Open(Song& song, const char* path);

// As engine_Open, for the song that a file of these bytes named `name` holds (the name's
// extension tells the format; an MPT song's title is the name).
EngineOpenResult engine_OpenBytes(Song& song, const uint8_t* data, size_t size, const char* name);

// For a player already bound and loaded by the caller (a test double or a fuzz target):
// prepares rendering as engine_Open does.
void engine_StartBound(Song& song);

// Closes any open song, then binds and loads like engine_Open and resets the player, but
// prepares no emulator: engine_StepPlayer then drives the player alone, as a register trace
// needs, with no random draws but the player's own.
EngineOpenResult engine_OpenPlayerOnly(Song& song, const char* path);
// As engine_OpenPlayerOnly, for the song that a file of these bytes named `name` holds.
EngineOpenResult engine_OpenBytesPlayerOnly(Song& song, const uint8_t* data, size_t size,
                                            const char* name);

// Of the open song.
EngineInfo engine_Info(const Song& song);

// Renders the next block into `out` (room for kMaxBlockBytes); returns its size in bytes,
// interleaved 16-bit samples in the machine's byte order (little-endian on every target we
// build), 0 once the song has ended.
int engine_NextBlock(Song& song, uint8_t* out);

// Renders the next `frames` (1 to kBlockFrames) into the song's SampleBuffer, as blocks of any
// sizes give the same frames; returns the bytes rendered, fewer at the song's end. With
// `levels` not null (room for kBlockFrames * 4 * chips), frame i also gives each channel c's
// own level at levels[i * 4 * chips + c] (see SetChannelLevels in pokey.h).
int engine_RenderFrames(Song& song, int frames, uint32_t* levels);

// Moves the song as the decode thread does: to the whole second at or before target_ms
// (which must not be negative), restarting the block. Returns the position reached in ms.
int32_t engine_SeekMs(Song& song, int32_t target_ms);

// The register values of the last player call (before the first: what the player holds after
// its reset). All zero when no song is open.
EngineRegisters engine_Registers(const Song& song);

// Player-only songs (engine_OpenPlayerOnly): one player call; false once the song has ended.
bool engine_StepPlayer(Song& song);

// Frees the song and unbinds the player; safe when none is open.
void engine_Close(Song& song);
