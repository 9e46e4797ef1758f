// The host's OS services on Windows: LoadLibrary, and the executable's own module file name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "host_os.h"

OsLibrary OsLoadLibrary(const std::string& path, std::string& error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) error = "error " + std::to_string(GetLastError());
  return library;
}

void* OsLibraryFunction(OsLibrary library, const char* name) {
  // Through void (*)(), the generic function type, as the caller casts to the export's own.
  return reinterpret_cast<void*>(
      reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(library), name)));
}

bool OsFreeLibrary(OsLibrary library) {
  return library == nullptr || FreeLibrary(static_cast<HMODULE>(library)) != 0;
}

std::string OsBesideExecutable(const std::string& name) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length >= sizeof self) return name;
  const std::string path(self, length);
  return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

// Windows has no FIFO that a path names, and a folder does not open as a file.
OsFileCheck OsCheckSongFile(const char* path, int& error_number) {
  error_number = 0;
  if (FILE* file = std::fopen(path, "rb")) {
    std::fclose(file);
    return OsFileCheck::kReadable;
  }
  error_number = errno;
  return errno == ENOENT ? OsFileCheck::kMissing : OsFileCheck::kUnreadable;
}
