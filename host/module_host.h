// kelmar's side of the module record: in_kelmar.so loaded from kelmar's own folder (see
// own_libraries.h) through the host kit, a main window through which the module talks back,
// and no visualisation. Songs are driven only through the record's operations.
#pragma once
#include <cstdint>
#include <string>

#include "song_start.h"
#include "winamp_module.h"

extern In_Module* Module;

// The furthest position the module can be asked for: it counts positions in int milliseconds.
constexpr int kMaxPositionSeconds =
    INT32_MAX / 1000;  // the loaded module's record; null until LoadModule succeeds

// Loads the module, fills in the host's side of its record and initialises it; false with a
// reason in error when the library cannot be loaded.
bool LoadModule(std::string& error);
// Lets the module go and unloads it.
void UnloadModule();

// Starts a song on the given output module; the result tells why it did not start
// (SongFailureText words it).
SongCheck StartSong(const std::string& path, Out_Module* output);

// The end-of-song message from the decode thread, and a way for the output modules to wake a
// waiting host thread for reasons of their own.
bool SongEnded();
// Waits until the song has ended, WakeHost was called or timeout_ms have passed.
void WaitForHostEvent(int timeout_ms);
void WakeHost();
