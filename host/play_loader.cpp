// The play command's loader: SDL is needed by this command alone.
#include <dlfcn.h>

#include <cstdio>

#include "module_host.h"
#include "play_command.h"

int RunPlay(const std::vector<std::string>& songs, double start_seconds, double max_seconds) {
  const std::string path = BesideExecutable("kelmar_play.so");
  // RTLD_NOW resolves the player's functions here, so an undefined one is reported as a load error
  // instead of ending playback midway.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "kelmar: cannot load the player: %s\n", dlerror());
    return 1;
  }
  auto run = reinterpret_cast<RunPlayFunction>(dlsym(library, "kelmar_RunPlay"));
  // A library without the entry point gives status 1.
  const int status = run != nullptr ? run(&songs, start_seconds, max_seconds) : 1;
  dlclose(library);
  return status;
}
