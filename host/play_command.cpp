// Plays library songs through SDL audio, one after another. In a terminal: space pauses, the
// left and right arrows seek 10 seconds, the digits 1 to 8 mute and unmute the song's voices
// (each song starts with all heard), n skips to the next song, q quits; a status line shows
// title, position, length and the voices heard. A voice toggled is heard so once the quarter
// second already queued has played: the queue is not dropped, so nothing the song renders is
// rendered twice.
//
// This thread feeds SDL's queue from the song, a quarter of a second ahead, and is the only
// one that touches the song: a library song is used from one thread at a time, so a seek, a
// render and the position need no lock against SDL's audio thread, which only ever sees the
// queue. The queue outlasts the waits for a key (50 ms) several times over.
#include "play_command.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "audio_format.h"
#include "library_song.h"
#include "sdl_output.h"
#include "terminal_keys.h"
#include "text_format.h"
#include "voice_names.h"

namespace {

constexpr int64_t kSeekStepMs = 10000;
constexpr int kPollMs = 50;
constexpr size_t kQueueFrames = kSampleRate / 4;

int64_t FramesToMs(int64_t frames) {
  return frames * 1000 / kSampleRate;
}

class SongPlayer {
 public:
  SongPlayer(kelmar_song* song, SdlOutput& audio, int64_t max_frames)
      : song_(song), audio_(audio), max_frames_(max_frames) {}

  // Tops the queue up; false once everything the song gives (or --max-seconds allows) has
  // been heard.
  bool Feed() {
    int16_t block[kBlockFrames * kMaxOutputChannels];
    while (!ended_ && audio_.QueuedFrames() < kQueueFrames &&
           (max_frames_ < 0 || fed_ < max_frames_)) {
      size_t want = kBlockFrames;
      if (max_frames_ >= 0) want = static_cast<size_t>(std::min<int64_t>(want, max_frames_ - fed_));
      const size_t got = kelmar_render(song_, block, want);
      if (got == 0) {
        ended_ = true;
        break;
      }
      audio_.Queue(block, got);
      fed_ += static_cast<int64_t>(got);
    }
    const bool all_fed = ended_ || (max_frames_ >= 0 && fed_ >= max_frames_);
    return !all_fed || audio_.QueuedFrames() > 0;
  }

  // The frame being heard, counted from the song's start.
  int64_t HeardFrame() const {
    return std::max<int64_t>(0,
                             kelmar_position(song_) - static_cast<int64_t>(audio_.QueuedFrames()));
  }

  // Exactly to the millisecond; what was queued is dropped and counts as not heard.
  void SeekBy(int64_t step_ms) {
    const int64_t target_ms = std::max<int64_t>(0, FramesToMs(HeardFrame()) + step_ms);
    fed_ -= static_cast<int64_t>(audio_.Clear());
    kelmar_seek_ms(song_, target_ms);
    ended_ = false;
  }

 private:
  kelmar_song* song_;
  SdlOutput& audio_;
  int64_t max_frames_;  // -1: no limit
  int64_t fed_ = 0;     // frames queued so far, less those dropped
  bool ended_ = false;
};

void ShowStatus(const kelmar_info& info, int64_t heard_ms, const std::string& voices, bool paused) {
  if (isatty(STDOUT_FILENO) == 0) return;
  std::printf("\r%s  %s / %s  voices %s%s\x1b[K", TerminalText(info.title).c_str(),
              FormatDuration(static_cast<int>(std::min<int64_t>(heard_ms, INT32_MAX))).c_str(),
              FormatDuration(info.length_ms).c_str(), voices.c_str(), paused ? "  [paused]" : "");
  std::fflush(stdout);
}

void EndStatus() {
  if (isatty(STDOUT_FILENO) == 0) return;
  std::printf("\n");
  std::fflush(stdout);
}

enum class Played { kDone, kQuit, kFailed };

// Plays one song until its end, a skip or a quit.
Played PlaySong(const std::string& path, double start_seconds, double max_seconds) {
  const OpenedSong opened = OpenLibrarySong(path, SongUse::kRendering);
  if (!opened.song) {
    ReportError(path, SongFailureText(opened.check));
    return Played::kFailed;
  }
  kelmar_song* song = opened.song.get();
  kelmar_info info;
  kelmar_song_info(song, &info);
  if (start_seconds >= 0) kelmar_seek_ms(song, std::llround(start_seconds * 1000));
  SdlOutput audio;
  if (!audio.Open(info.channels)) {
    ReportError(path, std::string("cannot open audio: ") + SDL_GetError());
    return Played::kFailed;
  }
  const int64_t max_frames =
      max_seconds >= 0 ? static_cast<int64_t>(std::floor(max_seconds * kSampleRate)) : -1;
  SongPlayer player(song, audio, max_frames);
  const std::vector<std::string> voice_names = VoiceNames(song);
  Played played = Played::kDone;
  while (player.Feed()) {
    const Key key = WaitForKey(kPollMs);
    if (key == Key::kQuit) {
      played = Played::kQuit;
      break;
    }
    if (key == Key::kNext) break;
    if (key == Key::kPause) audio.Pause(!audio.Paused());
    if (key == Key::kSeekForward) player.SeekBy(kSeekStepMs);
    if (key == Key::kSeekBack) player.SeekBy(-kSeekStepMs);
    if (const int voice = VoiceOfKey(key); voice >= 0) {
      kelmar_set_voices(song, ToggledVoice(kelmar_voices(song), voice, info.voices));
    }
    ShowStatus(info, FramesToMs(player.HeardFrame()),
               HeardVoiceList(kelmar_voices(song), voice_names), audio.Paused());
  }
  EndStatus();
  return played;
}

}  // namespace

extern "C" int kelmar_RunPlay(const std::vector<std::string>* song_list, double start_seconds,
                              double max_seconds) {
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "kelmar: cannot open audio: %s\n", SDL_GetError());
    return 1;
  }
  BeginKeys();
  int status = 0;
  for (const std::string& song : *song_list) {
    const Played played = PlaySong(song, start_seconds, max_seconds);
    if (played == Played::kFailed) status = 1;
    if (played == Played::kQuit) break;
  }
  EndKeys();
  SDL_Quit();
  return status;
}
