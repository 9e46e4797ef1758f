// The host's OS services on POSIX systems: dlopen, /proc/self/exe for the program's folder, and
// song files checked without blocking on them.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

OsFileCheck OsCheckSongFile(const char* path, int& error_number) {
  error_number = 0;
  struct stat status {};
  if (stat(path, &status) != 0) {
    error_number = errno;
    return errno == ENOENT ? OsFileCheck::kMissing : OsFileCheck::kUnreadable;
  }
  if (!S_ISREG(status.st_mode)) return OsFileCheck::kNotRegularFile;
  // Opened without waiting, in case a FIFO has taken the file's place since; a regular file
  // reads the same either way.
  const int file = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    error_number = errno;
    return errno == ENOENT ? OsFileCheck::kMissing : OsFileCheck::kUnreadable;
  }
  const bool regular = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
  close(file);
  return regular ? OsFileCheck::kReadable : OsFileCheck::kNotRegularFile;
}
