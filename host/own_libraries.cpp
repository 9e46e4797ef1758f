/*
 * Builds the paths as text: access() tests only the copy beside the executable, and the fallback
 * is tidied by lexically_normal() without touching the disk.
 */
#include "own_libraries.h"

#include <unistd.h>

#include <filesystem>

#include "host_os.h"

std::string OwnLibraryPath(const std::string& name) {
  const std::string beside = OsBesideExecutable(name);
  if (access(beside.c_str(), F_OK) == 0) return beside;
  const std::filesystem::path installed =
      OsBesideExecutable(KELMAR_LIBRARY_DIR_FROM_BIN "/" + name);
  return installed.lexically_normal().string();
}
