// The song's blocks go to the file output as the decode thread would hand them over, without
// the record, its thread or the C library's rand(). The file output decides the cut at the
// length, as it does for the record. Stems come from the same render call as the mix, so that
// they hold the very frames the mix is made of: all outputs share one plan and so reach their
// limit at the same block.
#include "library_render.h"

#include <string_view>

#include "library_song.h"
#include "progress.h"
#include "text_format.h"
#include "voice_names.h"

namespace {

// The TMC name as the module's file information gives it, its first 29 bytes without the
// trailing spaces, so that a file's tags are the same whichever way rendered it; an MPT song's
// title is its path, which says nothing a tag should carry.
constexpr size_t kFileInfoTitleBytes = 29;

std::string TitleOf(const kelmar_info& info) {
  if (info.chips != 2) return "";
  return TagTitle(std::string_view(info.title).substr(0, kFileInfoTitleBytes));
}

// The progress bar is drawn every this many blocks, some three seconds of sound.
constexpr int kBlocksPerProgress = 256;

// Opens a mono file output for each voice that has one, titled as the mix with the voice's name
// after it; false at the first that cannot be created.
bool OpenStems(const VoiceOutputs& voices, kelmar_song* song, const std::string& title,
               int length_ms) {
  const std::vector<std::string> names = VoiceNames(song);
  for (size_t voice = 0; voice < voices.stems.size() && voice < names.size(); ++voice) {
    FileOutput& stem = *voices.stems[voice];
    stem.SetTitle(title.empty() ? title : title + " (" + names[voice] + ")");
    if (!stem.Open(kSampleRate, 1, length_ms)) return false;
  }
  return true;
}

// The stems' blocks, which the same render call as the mix's fills, and the file outputs they
// go to, by voice.
class StemBlocks {
 public:
  StemBlocks(const VoiceOutputs& voices, int song_voices) {
    for (size_t voice = 0; voice < voices.stems.size() && static_cast<int>(voice) < song_voices;
         ++voice) {
      pointers_[voice] = blocks_[voice];
      outputs_[voice] = voices.stems[voice];
    }
  }
  // The mix into mix and every stem's block (none without stems, which is kelmar_render); the
  // frames of each, 0 at the end.
  size_t Render(kelmar_song* song, int16_t* mix) {
    return kelmar_render_voices(song, mix, pointers_, kBlockFrames);
  }
  void Write(size_t frames) {
    for (int voice = 0; voice < KELMAR_MAX_VOICES; ++voice) {
      if (outputs_[voice] != nullptr) {
        outputs_[voice]->Write(blocks_[voice], static_cast<int>(frames) * kBytesPerSample);
      }
    }
  }
  bool LimitReached() const {
    for (const FileOutput* output : outputs_) {
      if (output != nullptr && output->LimitReached()) return true;
    }
    return false;
  }
  void Close(bool ended) {
    for (FileOutput* output : outputs_) {
      if (output == nullptr) continue;
      output->Finish(ended);
      output->Close();
    }
  }

 private:
  int16_t blocks_[KELMAR_MAX_VOICES][kBlockFrames] = {};
  int16_t* pointers_[KELMAR_MAX_VOICES] = {};
  FileOutput* outputs_[KELMAR_MAX_VOICES] = {};
};

}  // namespace

PlayedSong PlayOnLibrary(const std::string& song, FileOutput& output, const VoiceOutputs& voices,
                         int start_ms, bool progress) {
  PlayedSong played;
  const OpenedSong opened = OpenLibrarySong(song, SongUse::kRendering);
  played.check = opened.check;
  if (!opened.song) return played;
  kelmar_song* library_song = opened.song.get();
  kelmar_info info;
  kelmar_song_info(library_song, &info);
  played.length_ms = info.length_ms;
  // The file output cuts a song that does not end, as it does for the record.
  kelmar_set_limit(library_song, KELMAR_LIMIT_NONE);
  if (start_ms > 0) kelmar_seek_ms(library_song, start_ms);
  if (voices.heard) kelmar_set_voices(library_song, *voices.heard);
  const std::string title = TitleOf(info);
  output.SetTitle(title);
  if (!output.Open(kSampleRate, info.channels, info.length_ms) ||
      !OpenStems(voices, library_song, title, info.length_ms)) {
    played.check.failure = SongFailure::kOutputFailed;
    return played;
  }
  int16_t block[kBlockFrames * kMaxOutputChannels];
  StemBlocks stems(voices, info.voices);
  bool ended = false;
  for (int blocks = 0; !output.LimitReached() && !stems.LimitReached(); ++blocks) {
    const size_t frames = stems.Render(library_song, block);
    if (frames == 0) {
      ended = true;
      break;
    }
    output.Write(block, static_cast<int>(frames) * kBytesPerSample * info.channels);
    stems.Write(frames);
    if (progress && blocks % kBlocksPerProgress == 0) {
      DrawProgress(BaseName(song), static_cast<double>(output.Frames()) /
                                       static_cast<double>(output.ExpectedFrames()));
    }
  }
  output.Finish(ended);
  output.Close();
  stems.Close(ended);
  if (progress) EndProgress();
  return played;
}
