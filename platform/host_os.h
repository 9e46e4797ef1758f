// The operating-system services a host needs beside those of the module: loading a library by
// path, finding its exports, and the folder of the running program. Windows and POSIX implement
// the same calls (LoadLibrary and dlopen).
#pragma once
#include <string>

using OsLibrary = void*;

// Loads the library; null on failure, with the system's reason in error.
OsLibrary OsLoadLibrary(const std::string& path, std::string& error);
// The address of an exported function; null when the library has none of that name.
void* OsLibraryFunction(OsLibrary library, const char* name);
// True when the library was let go (or was null).
bool OsFreeLibrary(OsLibrary library);

// The path of a file in the folder of the running executable.
std::string OsBesideExecutable(const std::string& name);

// Whether a song file can be read, found without waiting on it: a FIFO, a device or a folder
// is no song, and opening one for reading may block for good (a FIFO without a writer), so
// what is not a regular file is refused before it is opened. kUnreadable comes with the
// system's error number.
enum class OsFileCheck { kReadable, kMissing, kNotRegularFile, kUnreadable };
OsFileCheck OsCheckSongFile(const char* path, int& error_number);
