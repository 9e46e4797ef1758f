/*
 * Takes a render's output from a path to a finished file. ChooseDestination sorts it into a stream
 * or a file, OpenDestination gives the descriptor to write to, and then CommitDestination renames
 * the file into place or AbandonDestination deletes it. The struct carries the state between these
 * calls; its folder descriptor keeps them all in the same folder even if the path to it changes
 * meanwhile. CloseDestination comes last, because committing and abandoning both need that folder.
 */
#include "output_destination.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "partial_file_name.h"

namespace {

constexpr char kIsTheSong[] = "is the song being rendered; choose another output";
constexpr char kTerminal[] = "is a terminal, which takes no sound file; redirect it";

// An inode number is unique only within its device, so both are compared. This also recognises the
// song through a hard link or another path.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string CannotWrite(int error_number) {
  return std::string("cannot write output: ") + std::strerror(error_number);
}

bool ChooseStream(const std::string& path, OutputDestination& destination) {
  destination.stream = true;
  destination.stream_path = path;
  return true;
}

// A file written under a temporary name in the folder of path.
bool ChooseFile(const std::string& path, OutputDestination& destination, std::string& error) {
  // "out.wav" gives the folder ".", "/out.wav" gives "/", and "a/b/out.wav" gives "a/b". A path
  // ending in a slash leaves an empty name and is refused as a folder.
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  destination.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (destination.name.empty() || destination.name == "." || destination.name == "..") {
    error = CannotWrite(EISDIR);
    return false;
  }
  // Opened for its name only: a folder that can be written to but not listed takes the file.
  destination.folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (destination.folder < 0) {
    destination.folder_error = errno;  // as today, told once the song has loaded
    return true;
  }
  // fpathconf gives -1 on failure or when there is no fixed limit; NAME_MAX then stands in.
  long name_max = fpathconf(destination.folder, _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  if (destination.name.size() > static_cast<size_t>(name_max)) {
    error = CannotWrite(ENAMETOOLONG);
    return false;
  }
  // The zeroed array with one byte held back keeps the name terminated. A host name that cannot be
  // read counts as empty.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  destination.key = PartialNameKey(host, destination.name);
  destination.temp_name =
      PartialFileName(destination.name, destination.key, getpid(), static_cast<size_t>(name_max));
  return true;
}

// The temporary files of this output whose writer is gone: a crash, or a signal no handler
// sees, leaves them.
void RemoveStalePartials(const OutputDestination& destination) {
  // The folder's own descriptor was opened with O_PATH and cannot be read, so "." is opened again
  // for listing.
  const int listing = openat(destination.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // a folder that cannot be listed keeps what is in it
  DIR* folder = fdopendir(listing);
  // On success the DIR owns the descriptor and closedir closes it; only on failure must it be
  // closed here.
  if (folder == nullptr) {
    close(listing);
    return;
  }
  const pid_t self = getpid();
  while (const dirent* entry = readdir(folder)) {
    const std::optional<pid_t> writer = PartialFileWriter(entry->d_name, destination.key);
    // Entries with no writer for this key, and those of this process, are left. Below, signal 0
    // sends nothing and only asks whether the process exists; a file goes only on ESRCH.
    if (!writer || *writer == self) continue;
    // EPERM: a process of another user's, still running.
    if (kill(*writer, 0) == 0 || errno != ESRCH) continue;
    unlinkat(destination.folder, entry->d_name, 0);
  }
  closedir(folder);
}

}  // namespace

bool ChooseDestination(const std::string& output, const std::string& song,
                       OutputDestination& destination, std::string& error) {
  // The reset forgets a folder descriptor without closing it, so a destination used before must
  // have gone through CloseDestination.
  destination = {};
  struct stat song_status {};
  const bool song_found = stat(song.c_str(), &song_status) == 0;
  struct stat status {};
  if (output == "-") {
    destination.stream = true;
    destination.standard_output = true;
    if (fstat(STDOUT_FILENO, &status) == 0 && song_found && SameFile(status, song_status)) {
      error = kIsTheSong;
      return false;
    }
    if (isatty(STDOUT_FILENO) != 0) {
      error = std::string("standard output ") + kTerminal;
      return false;
    }
    return true;
  }
  if (stat(output.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      error = CannotWrite(errno);
      return false;
    }
    return ChooseFile(output, destination, error);  // nothing there yet
  }
  if (song_found && SameFile(status, song_status)) {
    error = kIsTheSong;
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = CannotWrite(EISDIR);
    return false;
  }
  if (!S_ISREG(status.st_mode)) return ChooseStream(output, destination);
  // The links are resolved first, so that the temporary file and the rename land in the target's
  // folder and the link survives. The second stat confirms that the resolved path still names the
  // same file.
  char* resolved = realpath(output.c_str(), nullptr);
  struct stat there {};
  const bool named = resolved != nullptr && stat(resolved, &there) == 0 && SameFile(there, status);
  const std::string place = named ? resolved : "";
  std::free(resolved);
  // A file that has no name of its own any more (a deleted file that standard output still
  // holds, as /dev/stdout) is written where it is.
  if (!named) return ChooseStream(output, destination);
  return ChooseFile(place, destination, error);
}

int OpenDestination(OutputDestination& destination, std::string& error) {
  if (destination.stream) {
    // Standard output is duplicated, so closing the returned descriptor leaves descriptor 1 open.
    // A path is opened without O_CREAT: a stream that has vanished is an error, not a new file.
    const int descriptor =
        destination.standard_output
            ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
            : open(destination.stream_path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
      error = std::strerror(errno);
      return -1;
    }
    // ChooseDestination looks for a terminal only behind "-"; one given by path, such as /dev/tty,
    // is caught here.
    if (isatty(descriptor) != 0) {
      close(descriptor);
      error = kTerminal;
      return -1;
    }
    return descriptor;
  }
  if (destination.folder < 0) {
    error = std::strerror(destination.folder_error);
    return -1;
  }
  RemoveStalePartials(destination);
  // O_NOFOLLOW makes the open fail on a symbolic link under the temporary name instead of writing
  // through it.
  const int descriptor = openat(destination.folder, destination.temp_name.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    error = std::strerror(errno);
    return -1;
  }
  destination.temp_created = true;
  return descriptor;
}

bool CommitDestination(OutputDestination& destination, std::string& error) {
  if (destination.stream) return true;
  // Both names are in one folder, so the rename replaces an older file in one step. On failure
  // temp_created stays true, and AbandonDestination can still remove the file.
  if (renameat(destination.folder, destination.temp_name.c_str(), destination.folder,
               destination.name.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  destination.temp_created = false;
  return true;
}

// After a successful commit, or for a stream, the flag is false and this does nothing.
void AbandonDestination(OutputDestination& destination) {
  if (destination.temp_created) unlinkat(destination.folder, destination.temp_name.c_str(), 0);
  destination.temp_created = false;
}

void CloseDestination(OutputDestination& destination) {
  if (destination.folder >= 0) close(destination.folder);
  destination.folder = -1;
}
