/*
 * Fills two tables of function pointers from shared libraries opened at run time. Each loader
 * opens its library, looks up every symbol into its slot and notes success in bound, so that later
 * calls return at once. Slots may be null until the loader has returned true, so a caller loads
 * first. Nothing here locks, so the first load belongs on one thread.
 */
#include "audio_libraries.h"

#include <dlfcn.h>

SndfileFunctions Sndfile;
SamplerateFunctions Samplerate;

namespace {

struct Library {
  const char* soname;
  void* handle = nullptr;
  bool bound = false;
};
Library SndfileLibrary{KELMAR_SNDFILE_SONAME};
Library SamplerateLibrary{KELMAR_SAMPLERATE_SONAME};

// The slot's own type decides the cast, so the signature is stated once, in the header's table.
template <typename Function>
bool Bind(void* handle, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  return slot != nullptr;
}

bool Open(Library& library, std::string& error) {
  // A handle once opened is kept even if binding fails, so a second try does not open it again.
  // RTLD_NOW makes an unresolved function fail here rather than in the middle of a render.
  if (library.handle == nullptr) library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
  if (library.handle == nullptr) {
    error = std::string("cannot load ") + library.soname + " (" + dlerror() + ")";
    return false;
  }
  return true;
}

}  // namespace

bool LoadSndfile(std::string& error) {
  Library& library = SndfileLibrary;
  if (library.bound) return true;
  if (!Open(library, error)) return false;
  void* h = library.handle;
  // The chain stops at the first missing name and leaves the slots after it unfilled.
  library.bound =
      Bind(h, "sf_open_fd", Sndfile.open_fd) && Bind(h, "sf_open_virtual", Sndfile.open_virtual) &&
      Bind(h, "sf_writef_short", Sndfile.writef_short) &&
      Bind(h, "sf_writef_float", Sndfile.writef_float) && Bind(h, "sf_close", Sndfile.close) &&
      Bind(h, "sf_set_string", Sndfile.set_string) && Bind(h, "sf_command", Sndfile.command) &&
      Bind(h, "sf_strerror", Sndfile.strerror) && Bind(h, "sf_error", Sndfile.error) &&
      Bind(h, "sf_format_check", Sndfile.format_check) &&
      Bind(h, "sf_version_string", Sndfile.version_string);
  if (!library.bound) error = std::string(library.soname) + " lacks an operation kelmar uses";
  return library.bound;
}

bool LoadSamplerate(std::string& error) {
  Library& library = SamplerateLibrary;
  if (library.bound) return true;
  if (!Open(library, error)) return false;
  void* h = library.handle;
  library.bound =
      Bind(h, "src_new", Samplerate.create) && Bind(h, "src_process", Samplerate.process) &&
      Bind(h, "src_delete", Samplerate.destroy) && Bind(h, "src_strerror", Samplerate.strerror) &&
      Bind(h, "src_short_to_float_array", Samplerate.short_to_float);
  if (!library.bound) error = std::string(library.soname) + " lacks an operation kelmar uses";
  return library.bound;
}
