// An output module on top of an SDL audio queue: room, writes, played time, pause, flush,
// volume and pan.
#pragma once
#include "output_module.h"

extern Out_Module SdlOutput;
