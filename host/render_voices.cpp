/*
 * Checks the voice names of the command line against those of the opened song, and stores in its
 * job which voices are heard and which stem files are written.
 */
#include "render_voices.h"

#include "library_song.h"
#include "stem_paths.h"
#include "text_format.h"
#include "voice_names.h"

namespace {

// The voices a list names, or nullopt with the refusal filled in.
std::optional<uint32_t> ListedVoices(const char* option, const std::vector<std::string>& list,
                                     const std::vector<std::string>& names, const RenderJob& job,
                                     SongMessage& refusal) {
  // Only a failure writes refusal, so --mute and --solo can share one.
  std::string unknown;
  const std::optional<uint32_t> voices = NamedVoices(list, names, unknown);
  if (!voices) {
    refusal = {job.song, std::string(option) + ": no voice \"" + PathText(unknown) +
                             "\" in the song; its voices are " + VoiceNameList(names)};
  }
  return voices;
}

}  // namespace

bool VoicesAsked(const RenderOptions& options) {
  return !options.mute.empty() || options.solo_given || options.stems;
}

bool PlanVoices(const RenderOptions& options, const OutputFormat& format, RenderJob& job,
                SongMessage& refusal) {
  const OpenedSong opened = OpenLibrarySong(job.song, SongUse::kPlayerAlone);
  if (!opened.song) return true;
  const std::vector<std::string> names = VoiceNames(opened.song.get());
  // Resolved even without --mute, since HeardVoices takes a muted set either way; solo stays
  // nullopt unless given, which keeps an empty --solo list apart from none.
  const std::optional<uint32_t> muted = ListedVoices("--mute", options.mute, names, job, refusal);
  if (!muted) return false;
  std::optional<uint32_t> solo;
  if (options.solo_given) {
    solo = ListedVoices("--solo", options.solo, names, job, refusal);
    if (!solo) return false;
  }
  // With --stems alone, heard stays unset.
  if (!options.mute.empty() || options.solo_given) {
    job.heard = HeardVoices(static_cast<int>(names.size()), solo, *muted);
  }
  if (options.stems) {
    // Stems keep the order of names, and RenderInto pairs them with its outputs by position:
    // stems[0] is file 1, after the output at 0.
    for (const std::string& name : names) job.stems.push_back(StemPath(job.output, format, name));
  }
  return true;
}
