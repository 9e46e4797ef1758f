// The element's side of an engine process: starts it on a song file, reads its open answer,
// asks it for blocks and seeks, and ends it. Every wait for the engine is bounded, so a
// stuck or crashed engine becomes an error of the element, never a hang of the player.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

struct EngineProcess {
  pid_t pid = -1;
  int socket = -1;
};

struct EngineSongInfo {
  int chips = 0;
  int fpj = 0;
  int32_t length_ms = 0;
  std::string title;  // TMC: the song name's bytes as stored; MPT: empty
};

// How a start ended, as the engine process told it: the first two refuse the file itself.
enum class EngineStartResult : uint8_t {
  kOpened,
  kUnknownExtension,  // the engine has no player for the song file's extension
  kNotASong,          // the engine could not load the file
  kEngineFault,       // the engine could not be started or broke off (`error` tells why)
};

// The engine executable: $KELMAR_GST_ENGINE when set, else kelmar-gst-engine beside the
// plug-in's own library, else where the install puts it.
std::string EngineExecutablePath();

// Starts the engine on `song_path` and reads its open answer into `info`. On anything but
// kOpened the process is already ended.
EngineStartResult EngineProcessStart(EngineProcess& engine, const std::string& song_path,
                                     EngineSongInfo& info, std::string& error);

// Reads up to `blocks` blocks into `pcm` (room for blocks * kMaxBlockBytes); `bytes` gets
// their size, `ended` whether the song is over. False when the engine broke off.
bool EngineProcessNextBlocks(EngineProcess& engine, uint32_t blocks, uint8_t* pcm, uint32_t& bytes,
                             bool& ended, std::string& error);

// Moves the song to the whole second at or before target_ms; `reached_ms` gets that second.
bool EngineProcessSeek(EngineProcess& engine, int32_t target_ms, int32_t& reached_ms,
                       std::string& error);

// Closes the socket and reaps the process (killing it when it does not end by itself soon).
// Safe when none runs.
void EngineProcessStop(EngineProcess& engine);
