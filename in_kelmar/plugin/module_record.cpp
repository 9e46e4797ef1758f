// The module record that the host reads by position, and the module's only export.
#include "plugin_operations.h"

namespace {

// Pairs of extension and description, ended by an empty string.
constexpr char kFileExtensions[] =
    "tmc\0theta music composer file\0"
    "tm8\0theta music composer file\0"
    "mpt\0music protracker file\0";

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
    kFileExtensions,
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
  return &mod;
}
