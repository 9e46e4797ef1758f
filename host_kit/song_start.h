// Starting a song through the record, with a typed reason when it does not start. The checks
// that a host can make itself run before Play (the file is there and readable, its extension
// is one the record lists), so that no host has to read the module's message boxes to learn
// why a song failed; what remains after a failed Play is told apart by whether the output
// module was asked to open.
#pragma once
#include <string>

#include "winamp_module.h"

enum class SongFailure : unsigned char {
  kNone,
  kNoSuchFile,
  kUnreadable,        // there, but it cannot be opened for reading (os_error tells why)
  kNotRegularFile,    // a FIFO, a device, a folder: never opened, which could block for good
  kUnknownExtension,  // not one the module reads
  kNotASong,          // the module could not load it
  kOutputFailed,      // the output module could not be opened
};

struct SongCheck {
  SongFailure failure = SongFailure::kNone;
  int os_error = 0;  // errno, for kUnreadable
  explicit operator bool() const { return failure == SongFailure::kNone; }
};

// Whether the record's FileExtensions list names the path's extension: the text after the
// name's last dot, compared without regard to case (an entry may list several, split by ';').
bool ExtensionListed(const char* path, const char* extension_list);

// The file is there, is a regular file and can be read.
SongCheck PreflightFile(const char* path);
// PreflightFile, then ExtensionListed.
SongCheck PreflightSong(const char* path, const char* extension_list);

// Runs the preflight, gives the module the output and calls Play. When the song does not
// start, Stop has released whatever the failed Play left loaded.
SongCheck StartSongOn(In_Module* module, Out_Module* output, const char* path);

// The words a command-line host shows after the file name: "no such file", the system's reason
// for an unreadable file, "not a regular file", "unrecognised extension", "not a TMC/MPT song",
// "cannot open the output".
std::string SongFailureText(const SongCheck& check);
