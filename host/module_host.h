// The host's side of the module record: loading in_kelmar.so from beside the executable, the
// main window through which the module talks back, and the visualisation feeds, which a
// command-line host leaves empty. Songs are driven only through the record's operations.
#pragma once
#include <string>

#include "winamp_module.h"

extern In_Module* Module;  // the loaded module's record; null until LoadModule succeeds

// The path of a file in the folder of the kelmar executable.
std::string BesideExecutable(const std::string& name);

// Loads the module, fills in the host's side of its record and initialises it; false with a
// reason in error when the library cannot be loaded.
bool LoadModule(std::string& error);
// Lets the module go and unloads it.
void UnloadModule();

// Starts a song on the given output module. On failure returns false with the reason, in the
// words the host shows after the file name ("no such file", "unrecognised extension", ...).
// output_failed tells that the output module could not be opened.
bool StartSong(const std::string& path, Out_Module* output, const bool& output_failed,
               std::string& error);

// The end-of-song message from the decode thread, and a way for the output modules to wake a
// waiting host thread for reasons of their own.
bool SongEnded();
// Waits until the song has ended, WakeHost was called or timeout_ms have passed.
void WaitForHostEvent(int timeout_ms);
void WakeHost();
