// Loading an input module as a media player does: the library by path, its one export
// winampGetInModule2, and the record it returns, checked for the expected version.
#pragma once
#include <string>

#include "host_os.h"
#include "winamp_module.h"

struct InputModule {
  OsLibrary library = nullptr;
  In_Module* record = nullptr;
};

// False, with the reason in error, when the library cannot be loaded or holds no record of the
// expected version; the library is then let go again.
bool LoadInputModule(const std::string& path, InputModule& module, std::string& error);
// Calls the record's Quit and lets the library go; true when the system released it.
bool FreeInputModule(InputModule& module);
