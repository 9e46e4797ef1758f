// The module record that the host reads by position, and the module's only export.
#include <cstring>

#include "plugin_operations.h"
#include "song_formats.h"

namespace {

// Pairs of extension and description, ended by an empty string, from the table of formats;
// filled before the host first reads the record.
char FileExtensions[256];

void ListFileExtensions() {
  size_t at = 0;
  ForEachExtension([&](const SongFormat& format, const SongExtension& extension) {
    for (const char* text : {extension.name, format.description}) {
      const size_t length = std::strlen(text) + 1;
      if (at + length + 1 > sizeof FileExtensions) return;  // the table is far smaller
      std::memcpy(FileExtensions + at, text, length);
      at += length;
    }
  });
  FileExtensions[at] = '\0';
}

}  // namespace

void plugin_Init() {
  UnbindPlayer(PluginSong());
  ThreadHandle = NoDecodeThread();
}

void plugin_Quit() {}

void plugin_EQSet(int, char[10], int) {}

// The host fills the window and instance handles, its own operations and outMod.
In_Module mod = {
    kInModuleVersion,
    "tobrik_lum Kelmar input plug-in",
    nullptr,
    nullptr,
    FileExtensions,
    1,  // is_seekable
    1,  // UsesOutputPlug
    plugin_Config,
    plugin_About,
    plugin_Init,
    plugin_Quit,
    plugin_GetFileInfo,
    plugin_InfoBox,
    plugin_IsOurFile,
    plugin_Play,
    plugin_Pause,
    plugin_UnPause,
    plugin_IsPaused,
    plugin_Stop,
    plugin_GetLength,
    plugin_GetOutputTime,
    plugin_SetOutputTime,
    plugin_SetVolume,
    plugin_SetPan,
    nullptr,  // SAVSAInit
    nullptr,  // SAVSADeInit
    nullptr,  // SAAddPCMData
    nullptr,  // SAGetMode
    nullptr,  // SAAdd
    nullptr,  // VSAAddPCMData
    nullptr,  // VSAGetMode
    nullptr,  // VSAAdd
    nullptr,  // VSASetInfo
    nullptr,  // dsp_isactive
    nullptr,  // dsp_dosamples
    plugin_EQSet,
    nullptr,  // SetInfo
    nullptr,  // outMod
};

extern "C" KELMAR_EXPORT In_Module* winampGetInModule2() {
  if (FileExtensions[0] == '\0') ListFileExtensions();
  return &mod;
}
