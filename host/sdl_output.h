// An output module on top of an SDL audio queue: room, writes, played time, pause, flush,
// volume and pan.
#pragma once
#include "winamp_module.h"

extern Out_Module SdlOutput;
extern bool SdlOutputFailed;  // the audio device could not be opened
