// The host's OS services on POSIX systems: dlopen, and /proc/self/exe for the program's folder.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host_os.h"

OsLibrary OsLoadLibrary(const std::string& path, std::string& error) {
  // Local: a library's symbols never stand in for another's, nor for the host's.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = dlerror();
  return library;
}

void* OsLibraryFunction(OsLibrary library, const char* name) {
  return dlsym(library, name);
}

bool OsFreeLibrary(OsLibrary library) {
  return library == nullptr || dlclose(library) == 0;
}

std::string OsBesideExecutable(const std::string& name) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return name;
  const std::string path(self, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + name;
}
