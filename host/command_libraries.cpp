// The command that lives in a library of its own, loaded only for that command: play, in
// kelmar_play.so, for SDL and the many libraries it brings (about 10 ms a start).
#include <cstdio>
#include <string>

#include "host_os.h"
#include "own_libraries.h"
#include "play_command.h"

namespace {

template <typename Function, typename... Arguments>
int RunInLibrary(const char* library_name, const char* function_name, Arguments... arguments) {
  std::string error;
  OsLibrary library = OsLoadLibrary(OwnLibraryPath(library_name), error);
  if (library == nullptr) {
    std::fprintf(stderr, "kelmar: cannot load %s: %s\n", library_name, error.c_str());
    return 1;
  }
  auto run = reinterpret_cast<Function>(OsLibraryFunction(library, function_name));
  const int status = run != nullptr ? run(arguments...) : 1;
  OsFreeLibrary(library);
  return status;
}

}  // namespace

int RunPlay(const std::vector<std::string>& songs, double start_seconds, double max_seconds) {
  return RunInLibrary<RunPlayFunction>("kelmar_play.so", "kelmar_RunPlay", &songs, start_seconds,
                                       max_seconds);
}
