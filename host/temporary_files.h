// The temporary files of the renders under way (output_destination.h), so that none outlives
// the process that writes it. A signal that kelmar catches (INT, TERM, HUP, and PIPE but in a
// render of several songs, where a song's broken pipe fails that song alone) removes every one
// of them, and the process then ends by that signal as if it had not been caught. A render of
// several songs runs them on threads that end with the process, so it has besides a sweeper: a
// small process of its own, started before any song, that learns of each temporary file before
// the file is created and removes those left once the render's process is gone, whatever ended
// it (KILL, a crash). A render of one song leaves such a file to the next render of the same
// output, which removes it (partial_file_name.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "output_destination.h"

// Catches the signals for up to `renders` temporary files at once, and with `sweep` starts the
// sweeper (a render that cannot start one goes on without it). Before any render thread runs.
void WatchTemporaryFiles(size_t renders, bool sweep);
// Lets the signals and the sweeper go, once every render has ended.
void EndTemporaryFileWatch();

// One render's temporary file, watched from before it is created until it has been renamed
// into place or removed; a stream has none, and nothing is watched.
class TemporaryFile {
 public:
  explicit TemporaryFile(const OutputDestination& destination);
  ~TemporaryFile() { Forget(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Stops watching; before the destination's folder is let go, whose descriptor the signal
  // handler would otherwise use.
  void Forget();

 private:
  int slot_ = -1;    // in the signal handler's table
  uint32_t id_ = 0;  // with the sweeper; 0 for none
};
