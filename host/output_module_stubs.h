// The output-module operations that none of kelmar's output modules needs: a media player
// calls them to show a module's dialogs or to start and end it, which kelmar never asks for.
#pragma once
#include "os_layer.h"

inline void OutputNoDialog(OsWindow) {}
inline void OutputNoSetup() {}
