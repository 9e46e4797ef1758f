// kelmar: plays, renders and tells about TMC and MPT songs on libkelmar; `render --record` goes
// through the in_kelmar input plug-in's module record instead.
#include <CLI/CLI.hpp>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "batch_render.h"
#include "info_command.h"
#include "module_host.h"
#include "number_options.h"
#include "output_formats.h"
#include "play_command.h"
#include "regs_command.h"
#include "render_command.h"
#include "standard_output.h"

namespace {

// The bound is INT32_MAX / 1000 = 2147483, so the largest accepted position, 2147483000 in
// milliseconds, still fits an int; 2147484 is refused.
constexpr RealRange kPositionRange = {0, kMaxPositionSeconds, "seconds"};
// A limit or a fade past any song's end is held to what the file output counts (PlanFrames).
constexpr RealRange kPlanRange = {0, kNoUpperBound, "seconds"};

// The options are bound by reference to locals of this function and filled in only at CLI11_PARSE.
// Each variable must therefore be declared in a scope that lasts until after the parse.
int RunCommand(int argc, char** argv) {
  CLI::App app{"kelmar: plays and renders TMC and MPT chip music"};
  // Exactly one subcommand has to be given. The dispatch at the end relies on this when it takes
  // regs without asking.
  app.require_subcommand(1);

  std::vector<std::string> info_songs;
  bool json = false;
  CLI::App* info = app.add_subcommand("info", "Format, chips, calls per frame, title and length");
  info->add_option("FILE", info_songs, "Songs (.tmc, .tm8, .mpt)")->required();
  info->add_flag("--json", json, "One JSON object per line (titles taken as Latin-1)");

  RenderOptions render_options;
  bool no_progress = false;
  CLI::App* render = app.add_subcommand(
      "render", "Render songs to sound files: WAV, FLAC, Ogg Vorbis, Ogg Opus or MP3");
  render->footer(
      "A render stops at the song's end, at --max-seconds, or, for a song that has not ended by\n"
      "its length (the one info shows), at that length, saying so on standard error.\n"
      "Files are 16-bit at 44100 Hz, mono (MPT) or stereo (TMC); Opus takes 48000 Hz only, so an\n"
      ".opus file is resampled with libsamplerate. A WAV that could pass 4 GiB is written as\n"
      "RF64. Files carry the TMC song name as their title and kelmar as the software. With -d a\n"
      "song that fails never stops the others; a closing line counts the rendered and the failed,\n"
      "and the exit status is 1 when any failed. The songs of -d render at once on threads,\n"
      "each file the same bytes as the song rendered alone; their lines come in their order.\n"
      "A voice is one channel of a chip: TMC has L1-L4 (left chip) and R1-R4, MPT 1-4. A muted\n"
      "voice adds nothing to the sound; everything else plays as with every voice heard.");
  render->add_option("FILE", render_options.songs, "Songs to render")->required();
  render->add_option("-o,--output", render_options.output,
                     "Output file, for one song; its extension names the format");
  render->add_option("-d,--directory", render_options.directory,
                     "Output folder, made if missing: one file per song, DIR/NAME.FORMAT");
  // IsMember compares the exact text, so "WAV" is refused here although an extension matches in
  // any case. The list comes from the table that FormatByName searches, so a name that passes is
  // found there too.
  render
      ->add_option("--format", render_options.format,
                   "Output format: wav, flac, ogg (Vorbis), opus or mp3 (else by extension; "
                   "wav for -d)")
      ->check(CLI::IsMember(FormatNameList()));
  // default_str changes only what the help shows; the value used without the option is the one
  // RenderOptions starts with. The cast to int keeps the six decimals that to_string gives a
  // double out of the help.
  AddNumberOption(*render, "--quality", render_options.quality,
                  "Quality of ogg, opus and mp3, from 0 (smallest) to 10 (best)",
                  {kMinQuality, kMaxQuality, ""})
      ->default_str(std::to_string(static_cast<int>(kDefaultQuality)));
  AddNumberOption(*render, "--start", render_options.start_seconds, "Seek to SECONDS first",
                  kPositionRange);
  AddNumberOption(*render, "--max-seconds", render_options.max_seconds,
                  "Stop after N seconds of sound, cut to floor(N x 44100) frames; also past "
                  "the length of a song that does not end",
                  kPlanRange);
  // Without an upper bound, any finite number from 0 up passes, so a fade longer than the song
  // gets through the parse and has to be fitted later.
  AddNumberOption(*render, "--fade", render_options.fade_seconds,
                  "Fade the last SECONDS out (equal power) when the song is cut at a limit",
                  kPlanRange);
  render->add_flag("--fade-always", render_options.fade_always,
                   "With --fade, also fade songs that end by themselves");
  render->add_flag("--skip-existing", render_options.skip_existing,
                   "Leave outputs that are already there, rendering only the missing ones");
  // 0 is refused, so a given job count is at least 1.
  AddNumberOption(*render, "-j,--jobs", render_options.jobs,
                  "Songs rendered at once (default: one per core)", {1, kMaxJobs, ""})
      ->default_str(std::to_string(CoreCount()));
  render->add_flag("--no-progress", no_progress, "No progress bar");
  // The delimiter splits "L1,R2" into two entries. Without allow_extra_args(false) a list option
  // would go on taking arguments, and in "--mute L1 song.tmc" the song would be read as a second
  // voice instead of a FILE.
  render
      ->add_option("--mute", render_options.mute,
                   "Leave these voices out: a comma-separated LIST of L1-L4 and R1-R4 (TMC, or "
                   "1-8) or 1-4 (MPT), in any case")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("LIST");
  // The option's pointer is kept because its count, read after the parse, tells whether --solo was
  // on the command line, apart from what its list holds.
  CLI::Option* solo =
      render
          ->add_option("--solo", render_options.solo,
                       "Hear only these voices (a LIST as for --mute, which then takes its "
                       "voices off these)")
          ->delimiter(',')
          ->allow_extra_args(false)
          ->type_name("LIST");
  render->add_flag("--stems", render_options.stems,
                   "Also write each voice alone, mono, beside the output: NAME.L1.FORMAT ... "
                   "NAME.R4.FORMAT (TMC), NAME.1.FORMAT ... NAME.4.FORMAT (MPT)");
  render->add_flag("--record", render_options.record,
                   "Render through the plug-in module record (in_kelmar.so) and its decode "
                   "thread, with the C library's rand(), instead of a song of kelmar's own");
  // Given by a render of several songs to each process it starts; not for the user.
  AddNumberOption(*render, "--worker-of", render_options.worker_of, "", {1, INT32_MAX, ""})
      ->group("");

  std::vector<std::string> play_songs;
  // -1 lies outside the range the options accept, so it can only mean that the option was not
  // given; a given 0 stays distinct from it.
  double play_start = -1;
  double play_max = -1;
  CLI::App* play = app.add_subcommand("play",
                                      "Play songs through SDL audio (space pause, arrows seek, 1-8 "
                                      "toggle a voice, n next, q quit)");
  play->add_option("FILE", play_songs, "Songs to play")->required();
  AddNumberOption(*play, "--start", play_start, "Seek each song to SECONDS first", kPositionRange);
  // Held to the position range, unlike render's limit of the same name: 3000000 seconds is refused
  // here and accepted there.
  AddNumberOption(*play, "--max-seconds", play_max, "Play at most N seconds of each song",
                  kPositionRange);

  std::string regs_song;
  // As with play, -1 stands for no limit given, since the option takes 0 and up.
  int64_t max_calls = -1;
  CLI::App* regs = app.add_subcommand("regs", "Register trace of a song's player, one line a call");
  regs->add_option("FILE", regs_song, "Song")->required();
  AddNumberOption(*regs, "--max-calls", max_calls, "At most N player calls", {0, INT64_MAX, ""});

  // The macro returns from this function with CLI11's exit status on a bad command line, and also
  // for --help, so nothing below runs in those cases.
  CLI11_PARSE(app, argc, argv);

  if (info->parsed()) return RunInfo(info_songs, json);
  if (render->parsed()) {
    // Both fields depend on the finished parse: the flag is negative on the command line and
    // positive in the options, and the count is known only now.
    render_options.progress = !no_progress;
    render_options.solo_given = solo->count() > 0;
    return RunRender(render_options);
  }
  if (play->parsed()) return RunPlay(play_songs, play_start, play_max);
  return RunRegs(regs_song, max_calls);
}

}  // namespace

int main(int argc, char** argv) {
  // RunCommand returns first, its locals already destroyed, and its exit status is then handed on,
  // so the check of standard output comes after everything the command wrote.
  return WithStandardOutputChecked(RunCommand(argc, argv));
}
