// The module's host-facing operations. The host reaches them only through the record `mod`;
// this header ties the record to the files that implement them.
#pragma once
#include <atomic>
#include <cstdint>

#include "song.h"
#include "winamp_module.h"

extern In_Module mod;

// The module's one song. Its draws are the C library's rand(), one call a draw, so that the
// plug-in sounds as a player on the host's own C library does.
Song& PluginSong();

// Playback state shared by the host's threads and the decode thread (playback_control.cpp).
extern uint8_t Paused;                         // host threads only
extern std::atomic<int32_t> SeekNeeded;        // pending seek target in ms, -1 when none
extern std::atomic<uint8_t> KillDecodeThread;  // 1 asks the decode thread to end
extern OsThread ThreadHandle;                  // NoDecodeThread() when none has been started
extern int32_t DecodePosMs;                    // position of the next block, for visualisation

// ThreadHandle's value while no decode thread has been started since the last stop.
inline OsThread NoDecodeThread() {
  return reinterpret_cast<OsThread>(intptr_t{-1});
}

unsigned DecodeThread(void* stop_flag);

void plugin_Init();
void plugin_Quit();
void plugin_EQSet(int on, char data[10], int preamp);

int plugin_Play(const char* file);
void plugin_Stop();
void plugin_Pause();
void plugin_UnPause();
int plugin_IsPaused();
int plugin_GetLength();
int plugin_GetOutputTime();
void plugin_SetOutputTime(int position_ms);
void plugin_SetVolume(int volume);
void plugin_SetPan(int pan);

void plugin_GetFileInfo(const char* file, char* title, int* length_ms);
int plugin_InfoBox(const char* file, OsWindow parent);
int plugin_IsOurFile(const char* file);

void plugin_Config(OsWindow parent);
void plugin_About(OsWindow parent);
