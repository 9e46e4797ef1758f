/*
 * Loads a plug-in library and takes the module record it hands out, or shuts both down. The
 * caller's InputModule is filled only on success and is left empty after a failed load.
 */
#include "input_module.h"

bool LoadInputModule(const std::string& path, InputModule& module, std::string& error) {
  module = {};
  std::string reason;
  OsLibrary library = OsLoadLibrary(path, reason);
  if (library == nullptr) {
    error = "cannot load the plug-in: " + reason;
    return false;
  }
  auto get_module =
      reinterpret_cast<GetInModule2Function>(OsLibraryFunction(library, "winampGetInModule2"));
  In_Module* record = get_module != nullptr ? get_module() : nullptr;
  if (record == nullptr || record->version != kInModuleVersion) {
    error = path + ": not an input plug-in of the expected version";
    OsFreeLibrary(library);
    return false;
  }
  module = {library, record};
  return true;
}

bool FreeInputModule(InputModule& module) {
  // Quit is code inside the library, so it has to run before the library is freed.
  if (module.record != nullptr) module.record->Quit();
  const bool freed = OsFreeLibrary(module.library);
  module = {};
  return freed;
}
