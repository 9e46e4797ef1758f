// Plays through the module and the SDL output module. In a terminal: space pauses, the left
// and right arrows seek 10 seconds, n skips to the next song, q quits; a status line shows
// title, position and length. The next song starts when the module posts the end message.
#include "play_command.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "module_host.h"
#include "sdl_output.h"
#include "terminal_keys.h"
#include "text_format.h"

namespace {

constexpr int kSeekStepMs = 10000;
constexpr int kPollMs = 50;
constexpr size_t kHostTitleBuffer = 2048;

void ShowStatus(const std::string& title, int length_ms) {
  if (isatty(STDOUT_FILENO) == 0) return;
  std::printf("\r%s  %s / %s%s\x1b[K", TerminalText(title).c_str(),
              FormatDuration(Module->GetOutputTime()).c_str(), FormatDuration(length_ms).c_str(),
              Module->IsPaused() != 0 ? "  [paused]" : "");
  std::fflush(stdout);
}

void EndStatus() {
  if (isatty(STDOUT_FILENO) == 0) return;
  std::printf("\n");
  std::fflush(stdout);
}

// Plays one song until its end, a skip or a quit; returns false on quit.
bool PlaySong(double start_seconds, double max_seconds) {
  char title[kHostTitleBuffer] = {};
  int length_ms = 0;
  Module->GetFileInfo(nullptr, title, &length_ms);
  const int start_ms = start_seconds >= 0 ? static_cast<int>(std::lround(start_seconds * 1000)) : 0;
  if (start_seconds >= 0) Module->SetOutputTime(start_ms);
  // Past the furthest position, which the output time never reaches: no limit.
  const int64_t stop_ms =
      max_seconds >= 0
          ? int64_t{start_ms} / 1000 * 1000 + static_cast<int64_t>(std::llround(max_seconds * 1000))
          : -1;
  bool go_on = true;
  while (!SongEnded()) {
    WaitForHostEvent(kPollMs);
    const Key key = ReadKey();
    if (key == Key::kQuit) {
      go_on = false;
      break;
    }
    if (key == Key::kNext) break;
    if (key == Key::kPause) {
      if (Module->IsPaused() != 0) {
        Module->UnPause();
      } else {
        Module->Pause();
      }
    } else if (key == Key::kSeekForward) {
      Module->SetOutputTime(Module->GetOutputTime() + kSeekStepMs);
    } else if (key == Key::kSeekBack) {
      Module->SetOutputTime(std::max(0, Module->GetOutputTime() - kSeekStepMs));
    }
    ShowStatus(title, length_ms);
    if (stop_ms >= 0 && Module->GetOutputTime() >= stop_ms) break;
  }
  EndStatus();
  Module->Stop();
  return go_on;
}

}  // namespace

extern "C" int kelmar_RunPlay(const std::vector<std::string>* song_list, double start_seconds,
                              double max_seconds) {
  const std::vector<std::string>& songs = *song_list;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "kelmar: cannot open audio: %s\n", SDL_GetError());
    return 1;
  }
  std::string error;
  if (!LoadModule(error)) {
    std::fprintf(stderr, "kelmar: %s\n", error.c_str());
    SDL_Quit();
    return 1;
  }
  BeginKeys();
  int status = 0;
  for (const std::string& song : songs) {
    const SongCheck started = StartSong(song, &SdlOutput);
    if (!started) {
      ReportError(song, started.failure == SongFailure::kOutputFailed
                            ? std::string("cannot open audio: ") + SDL_GetError()
                            : SongFailureText(started));
      status = 1;
      continue;
    }
    if (!PlaySong(start_seconds, max_seconds)) break;
  }
  EndKeys();
  UnloadModule();
  SDL_Quit();
  return status;
}
