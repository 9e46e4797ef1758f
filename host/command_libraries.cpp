// The commands that live in libraries of their own, each loaded only for its command: play in
// kelmar_play.so (SDL and the many libraries it brings, about 10 ms a start), info and regs in
// kelmar_engine.so (the engine facade). So a kelmar process holds one copy of the engine: the
// module's, in in_kelmar.so, or the facade's, never both.
#include <cstdio>
#include <string>

#include "host_os.h"
#include "info_command.h"
#include "own_libraries.h"
#include "play_command.h"
#include "regs_command.h"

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

int RunInfo(const std::vector<std::string>& songs, bool json) {
  return RunInLibrary<RunInfoFunction>("kelmar_engine.so", "kelmar_RunInfo", &songs, json);
}

int RunRegs(const std::string& song, int64_t max_calls) {
  return RunInLibrary<RunRegsFunction>("kelmar_engine.so", "kelmar_RunRegs", &song, max_calls);
}
