/*
 * Tries a song in steps and reports the first one that fails as a SongCheck. StartSongOn runs the
 * file and extension checks, hands the output to the module and calls Play; only if Play fails
 * does it ask how the output's last open went. That record outlives a call, so it is reset just
 * before each Play. SongFailureText turns the result into words.
 */
#include "song_start.h"

#include <cctype>
#include <cstring>

#include "host_os.h"
#include "output_module.h"

namespace {

bool SameLetters(const char* text, size_t length, const char* other, size_t other_length) {
  if (length != other_length) return false;
  for (size_t i = 0; i < length; ++i) {
    // The casts matter: tolower is undefined for a negative char other than EOF, which a byte
    // above 127 may be.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(other[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The list holds pairs of NUL-terminated strings, extensions (several split by ';') and a
// description, ended by an empty string.
bool ExtensionListed(const char* path, const char* extension_list) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr || extension_list == nullptr) return false;
  const char* extension = dot + 1;
  const size_t extension_length = std::strlen(extension);
  for (const char* entry = extension_list; *entry != '\0';) {
    const size_t entry_length = std::strlen(entry);
    for (const char* name = entry; name < entry + entry_length;) {
      const char* end = std::strchr(name, ';');
      // The last name of an entry has no ';' and ends with the entry. For "tmc;tm8" the names end
      // at 3 and 7, and name then moves to 8, past the length of 7, which ends the loop.
      if (end == nullptr) end = entry + entry_length;
      if (SameLetters(extension, extension_length, name, static_cast<size_t>(end - name))) {
        return true;
      }
      name = end + 1;
    }
    entry += entry_length + 1;  // the extensions
    // Their description; a list that ends without one ends here, not past its end.
    if (*entry == '\0') break;
    entry += std::strlen(entry) + 1;
  }
  return false;
}

SongCheck PreflightFile(const char* path) {
  int error_number = 0;
  switch (OsCheckSongFile(path, error_number)) {
    case OsFileCheck::kReadable:
      return {};
    case OsFileCheck::kMissing:
      return {SongFailure::kNoSuchFile};
    case OsFileCheck::kNotRegularFile:
      return {SongFailure::kNotRegularFile};
    case OsFileCheck::kUnreadable:
      break;
  }
  // Only this failure carries the system's error number; the others leave os_error at 0.
  return {SongFailure::kUnreadable, error_number};
}

SongCheck PreflightSong(const char* path, const char* extension_list) {
  const SongCheck file = PreflightFile(path);
  if (!file) return file;
  if (!ExtensionListed(path, extension_list)) return {SongFailure::kUnknownExtension};
  return {};
}

SongCheck StartSongOn(In_Module* module, Out_Module* output, const char* path) {
  const SongCheck preflight = PreflightSong(path, module->FileExtensions);
  if (!preflight) return preflight;
  // Tested after the preflight, so a bad file is reported as such even when there is no output.
  if (output == nullptr) return {SongFailure::kOutputFailed};
  module->outMod = output;
  // Without this, a failed open from an earlier song could be blamed for this one.
  ForgetOutputOpen();
  if (module->Play(path) == 0) return {};
  // The module opens the output only once the song has loaded.
  const SongFailure failure =
      LastOutputOpen() == OutputOpen::kFailed ? SongFailure::kOutputFailed : SongFailure::kNotASong;
  // A failed load can leave the song's player bound; Stop frees whatever is held.
  module->Stop();
  return {failure};
}

std::string SongFailureText(const SongCheck& check) {
  switch (check.failure) {
    case SongFailure::kNone:
      return "";
    case SongFailure::kNoSuchFile:
      return "no such file";
    case SongFailure::kUnreadable:
      // The returned string takes a copy, since a later strerror call may overwrite its text.
      return std::strerror(check.os_error);
    case SongFailure::kNotRegularFile:
      return "not a regular file";
    case SongFailure::kUnknownExtension:
      return "unrecognised extension";
    case SongFailure::kNotASong:
      return "not a TMC/MPT song";
    case SongFailure::kOutputFailed:
      return "cannot open the output";
  }
  // Reached only by a value outside the enumerators.
  return "";
}
