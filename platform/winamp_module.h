// Our declarations of the two records through which the media player and an input module
// talk: the input module record that the module exports and the output module record that
// the player supplies. A real host reads and fills these by position, so the order and the
// types of the fields are fixed; every call uses the plain C calling convention, and file
// names are 8-bit strings.
#pragma once
#include <cstddef>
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

// The positions at which a host reads and writes the fields, for the 32-bit Windows plug-in
// (i686: every field one 4-byte slot) and the 64-bit Linux build (x86-64: 8-byte pointers,
// an int padded to 8 bytes before a pointer, two ints sharing one 8-byte slot). A change of a
// field's type or order fails here, not in a host.
#if defined(__x86_64__) || defined(_M_X64)
#define KELMAR_AT(i686, x86_64) (x86_64)
#elif defined(__i386__) || defined(_M_IX86)
#define KELMAR_AT(i686, x86_64) (i686)
#else
#error "the record layouts are checked for i686 and x86-64 only"
#endif

static_assert(offsetof(Out_Module, version) == 0);
static_assert(offsetof(Out_Module, description) == KELMAR_AT(4, 8));
static_assert(offsetof(Out_Module, id) == KELMAR_AT(8, 16));
static_assert(offsetof(Out_Module, hMainWindow) == KELMAR_AT(12, 24));
static_assert(offsetof(Out_Module, hDllInstance) == KELMAR_AT(16, 32));
static_assert(offsetof(Out_Module, Config) == KELMAR_AT(20, 40));
static_assert(offsetof(Out_Module, About) == KELMAR_AT(24, 48));
static_assert(offsetof(Out_Module, Init) == KELMAR_AT(28, 56));
static_assert(offsetof(Out_Module, Quit) == KELMAR_AT(32, 64));
static_assert(offsetof(Out_Module, Open) == KELMAR_AT(36, 72));
static_assert(offsetof(Out_Module, Close) == KELMAR_AT(40, 80));
static_assert(offsetof(Out_Module, Write) == KELMAR_AT(44, 88));
static_assert(offsetof(Out_Module, CanWrite) == KELMAR_AT(48, 96));
static_assert(offsetof(Out_Module, IsPlaying) == KELMAR_AT(52, 104));
static_assert(offsetof(Out_Module, Pause) == KELMAR_AT(56, 112));
static_assert(offsetof(Out_Module, SetVolume) == KELMAR_AT(60, 120));
static_assert(offsetof(Out_Module, SetPan) == KELMAR_AT(64, 128));
static_assert(offsetof(Out_Module, Flush) == KELMAR_AT(68, 136));
static_assert(offsetof(Out_Module, GetOutputTime) == KELMAR_AT(72, 144));
static_assert(offsetof(Out_Module, GetWrittenTime) == KELMAR_AT(76, 152));
static_assert(sizeof(Out_Module) == KELMAR_AT(80, 160));

static_assert(offsetof(In_Module, version) == 0);
static_assert(offsetof(In_Module, description) == KELMAR_AT(4, 8));
static_assert(offsetof(In_Module, hMainWindow) == KELMAR_AT(8, 16));
static_assert(offsetof(In_Module, hDllInstance) == KELMAR_AT(12, 24));
static_assert(offsetof(In_Module, FileExtensions) == KELMAR_AT(16, 32));
static_assert(offsetof(In_Module, is_seekable) == KELMAR_AT(20, 40));
static_assert(offsetof(In_Module, UsesOutputPlug) == KELMAR_AT(24, 44));
static_assert(offsetof(In_Module, Config) == KELMAR_AT(28, 48));
static_assert(offsetof(In_Module, About) == KELMAR_AT(32, 56));
static_assert(offsetof(In_Module, Init) == KELMAR_AT(36, 64));
static_assert(offsetof(In_Module, Quit) == KELMAR_AT(40, 72));
static_assert(offsetof(In_Module, GetFileInfo) == KELMAR_AT(44, 80));
static_assert(offsetof(In_Module, InfoBox) == KELMAR_AT(48, 88));
static_assert(offsetof(In_Module, IsOurFile) == KELMAR_AT(52, 96));
static_assert(offsetof(In_Module, Play) == KELMAR_AT(56, 104));
static_assert(offsetof(In_Module, Pause) == KELMAR_AT(60, 112));
static_assert(offsetof(In_Module, UnPause) == KELMAR_AT(64, 120));
static_assert(offsetof(In_Module, IsPaused) == KELMAR_AT(68, 128));
static_assert(offsetof(In_Module, Stop) == KELMAR_AT(72, 136));
static_assert(offsetof(In_Module, GetLength) == KELMAR_AT(76, 144));
static_assert(offsetof(In_Module, GetOutputTime) == KELMAR_AT(80, 152));
static_assert(offsetof(In_Module, SetOutputTime) == KELMAR_AT(84, 160));
static_assert(offsetof(In_Module, SetVolume) == KELMAR_AT(88, 168));
static_assert(offsetof(In_Module, SetPan) == KELMAR_AT(92, 176));
static_assert(offsetof(In_Module, SAVSAInit) == KELMAR_AT(96, 184));
static_assert(offsetof(In_Module, SAVSADeInit) == KELMAR_AT(100, 192));
static_assert(offsetof(In_Module, SAAddPCMData) == KELMAR_AT(104, 200));
static_assert(offsetof(In_Module, SAGetMode) == KELMAR_AT(108, 208));
static_assert(offsetof(In_Module, SAAdd) == KELMAR_AT(112, 216));
static_assert(offsetof(In_Module, VSAAddPCMData) == KELMAR_AT(116, 224));
static_assert(offsetof(In_Module, VSAGetMode) == KELMAR_AT(120, 232));
static_assert(offsetof(In_Module, VSAAdd) == KELMAR_AT(124, 240));
static_assert(offsetof(In_Module, VSASetInfo) == KELMAR_AT(128, 248));
static_assert(offsetof(In_Module, dsp_isactive) == KELMAR_AT(132, 256));
static_assert(offsetof(In_Module, dsp_dosamples) == KELMAR_AT(136, 264));
static_assert(offsetof(In_Module, EQSet) == KELMAR_AT(140, 272));
static_assert(offsetof(In_Module, SetInfo) == KELMAR_AT(144, 280));
static_assert(offsetof(In_Module, outMod) == KELMAR_AT(148, 288));
static_assert(sizeof(In_Module) == KELMAR_AT(152, 296));

#undef KELMAR_AT
