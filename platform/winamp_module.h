// Our declarations of the two records through which the media player and an input module
// talk: the input module record that the module exports and the output module record that
// the player supplies. A real host reads and fills these by position, so the order and the
// types of the fields are fixed; every call uses the plain C calling convention, and file
// names are 8-bit strings.
#pragma once
#include <cstdint>

#include "os_layer.h"

extern "C" {

struct Out_Module {
  int version;
  const char* description;
  intptr_t id;
  OsWindow hMainWindow;
  OsInstance hDllInstance;
  void (*Config)(OsWindow parent);
  void (*About)(OsWindow parent);
  void (*Init)();
  void (*Quit)();
  int (*Open)(int sample_rate, int channels, int bits_per_sample, int buffer_ms, int prebuffer_ms);
  void (*Close)();
  int (*Write)(char* buffer, int length);
  int (*CanWrite)();
  int (*IsPlaying)();
  int (*Pause)(int pause);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  void (*Flush)(int position_ms);
  int (*GetOutputTime)();
  int (*GetWrittenTime)();
};

struct In_Module {
  int version;
  const char* description;
  OsWindow hMainWindow;
  OsInstance hDllInstance;
  const char* FileExtensions;
  int is_seekable;
  int UsesOutputPlug;
  void (*Config)(OsWindow parent);
  void (*About)(OsWindow parent);
  void (*Init)();
  void (*Quit)();
  void (*GetFileInfo)(const char* file, char* title, int* length_ms);
  int (*InfoBox)(const char* file, OsWindow parent);
  int (*IsOurFile)(const char* file);
  int (*Play)(const char* file);
  void (*Pause)();
  void (*UnPause)();
  int (*IsPaused)();
  void (*Stop)();
  int (*GetLength)();
  int (*GetOutputTime)();
  void (*SetOutputTime)(int position_ms);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  void (*SAVSAInit)(int latency_ms, int sample_rate);
  void (*SAVSADeInit)();
  void (*SAAddPCMData)(void* pcm, int channels, int bits_per_sample, int timestamp);
  int (*SAGetMode)();
  int (*SAAdd)(void* data, int timestamp, int csa);
  void (*VSAAddPCMData)(void* pcm, int channels, int bits_per_sample, int timestamp);
  int (*VSAGetMode)(int* spectrum_channels, int* wave_channels);
  int (*VSAAdd)(void* data, int timestamp);
  void (*VSASetInfo)(int sample_rate, int channels);
  int (*dsp_isactive)();
  int (*dsp_dosamples)(short* samples, int count, int bits_per_sample, int channels,
                       int sample_rate);
  void (*EQSet)(int on, char data[10], int preamp);
  void (*SetInfo)(int bitrate, int sample_rate, int stereo, int synched);
  Out_Module* outMod;
};

// The module's only export.
typedef In_Module* (*GetInModule2Function)();
}

constexpr int kInModuleVersion = 0x100;
constexpr unsigned kMessageSongEnded = 0x400 + 2;  // the window system's first user message + 2
