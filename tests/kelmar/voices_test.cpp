// kelmar render with voices: --solo and --mute against the library's own heard voices, --stems
// (each voice alone beside the mix, in every format, from one pass) against the library's render
// of each voice, the refusals that come before anything is written, and a folder of songs with
// their stems.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "golden.h"
#include "kelmar.h"
#include "kelmar_run.h"
#include "small_disk.h"

namespace {

constexpr size_t kBlockFrames = 576;  // what kelmar render asks the library for at a time

struct LibrarySound {
  int channels = 0;
  std::vector<int16_t> mix;                  // interleaved
  std::vector<std::vector<int16_t>> voices;  // each voice alone, when asked for
};

// The song rendered as kelmar render renders it, from its start in blocks of 576 frames, up to
// `frames` frames (fewer if it ends first), with the voices heard set when given.
LibrarySound RenderOnLibrary(const std::string& path, size_t frames,
                             std::optional<uint32_t> heard = std::nullopt,
                             bool each_voice = false) {
  LibrarySound sound;
  kelmar_song* song = kelmar_open_file(path.c_str(), nullptr);
  if (song == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return sound;
  }
  kelmar_info info;
  kelmar_song_info(song, &info);
  sound.channels = info.channels;
  kelmar_set_limit(song, KELMAR_LIMIT_NONE);
  if (heard) kelmar_set_voices(song, *heard);
  std::vector<int16_t> mix(kBlockFrames * static_cast<size_t>(info.channels));
  std::vector<std::vector<int16_t>> voices(static_cast<size_t>(info.voices),
                                           std::vector<int16_t>(kBlockFrames));
  std::vector<int16_t*> pointers;
  for (std::vector<int16_t>& voice : voices) pointers.push_back(voice.data());
  if (each_voice) sound.voices.resize(voices.size());
  for (size_t done = 0; done < frames;) {
    const size_t got = each_voice
                           ? kelmar_render_voices(song, mix.data(), pointers.data(), kBlockFrames)
                           : kelmar_render(song, mix.data(), kBlockFrames);
    if (got == 0) break;
    const size_t kept = std::min(got, frames - done);
    sound.mix.insert(sound.mix.end(), mix.begin(),
                     mix.begin() + static_cast<ptrdiff_t>(kept * sound.channels));
    for (size_t voice = 0; voice < sound.voices.size(); ++voice) {
      sound.voices[voice].insert(sound.voices[voice].end(), voices[voice].begin(),
                                 voices[voice].begin() + static_cast<ptrdiff_t>(kept));
    }
    done += kept;
  }
  kelmar_close(song);
  return sound;
}

std::string TitleOf(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return "(unreadable)";
  const char* title = sf_get_string(file, SF_STR_TITLE);
  std::string text = title != nullptr ? title : "";
  sf_close(file);
  return text;
}

bool IsTmc(const std::string& song) {
  return song.back() != 't';  // .tmc and .tm8, not .mpt
}

std::vector<std::string> VoicesOf(const std::string& song) {
  if (IsTmc(song)) return {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4"};
  return {"1", "2", "3", "4"};
}

std::string Joined(const std::vector<std::string>& names, size_t from, size_t to) {
  std::string list;
  for (size_t i = from; i < to; ++i) list += (list.empty() ? "" : ",") + names[i];
  return list;
}

// How closely a lossy file's voice follows the exact one, from half a second on (past the
// encoders' start): Pearson's correlation, the exact sound brought to the file's rate by linear
// interpolation. For a voice that never sounds there: 1 when the file is as quiet (a deviation
// below 200 of 32768), else 0.
double Likeness(const std::vector<double>& lossy, int rate, const std::vector<int16_t>& exact) {
  const double ratio = 44100.0 / rate;
  std::vector<double> a;
  std::vector<double> b;
  for (size_t i = static_cast<size_t>(rate / 2); i < lossy.size(); ++i) {
    const double at = static_cast<double>(i) * ratio;
    const auto k = static_cast<size_t>(at);
    if (k + 1 >= exact.size()) break;
    const double part = at - static_cast<double>(k);
    a.push_back(lossy[i]);
    b.push_back(exact[k] * (1 - part) + exact[k + 1] * part);
  }
  const auto n = static_cast<double>(a.size());
  double mean_a = 0;
  double mean_b = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    mean_a += a[i] / n;
    mean_b += b[i] / n;
  }
  double ab = 0;
  double aa = 0;
  double bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - mean_a) * (b[i] - mean_b);
    aa += (a[i] - mean_a) * (a[i] - mean_a);
    bb += (b[i] - mean_b) * (b[i] - mean_b);
  }
  if (bb < n) return std::sqrt(aa / n) < 200 ? 1 : 0;
  return ab / std::sqrt(aa * bb);
}

// What two renders of a song into a format share.
enum class Repeats {
  kBytes,      // every byte
  kSound,      // the sound decoded: an Ogg stream's serial number is drawn at random
  kMonoBytes,  // the bytes of a mono file; a stereo one LAME encodes differently each run
};

struct FormatCase {
  const char* extension;
  int major_format;
  int sample_rate;
  double likeness;  // the least of a lossy stem to its voice (Likeness); 0: lossless, exact
  Repeats repeats;
  const char* max_seconds;  // nullptr: the whole song
};

// The stems of a chip's voices come to the chip's channel of the mix: each voice's sample above
// the rest level (-32768), added up, is the mix's above it, or up to 3 below (each sample, the
// mix's too, is the top 16 bits of its level). A stem of another voice, or of none, is far off.
void ExpectVoicesAddUpToTheMix(const std::string& stem_base, const std::string& extension,
                               const std::vector<std::string>& voices, const DecodedSound& mix) {
  constexpr int kRest = -32768;
  std::vector<std::vector<int16_t>> stems;
  for (const std::string& voice : voices) {
    stems.push_back(ReadSound(stem_base + "." + voice + extension).samples);
  }
  size_t off = 0;
  size_t first_off = 0;
  for (size_t frame = 0; frame < mix.frames(); ++frame) {
    for (int chip = 0; chip < mix.channels; ++chip) {
      int sum = kRest;
      for (size_t voice = 4 * static_cast<size_t>(chip); voice < 4 * static_cast<size_t>(chip) + 4;
           ++voice) {
        if (frame < stems[voice].size()) sum += stems[voice][frame] - kRest;
      }
      const auto mixed = static_cast<int>(
          std::lround(mix.samples[frame * static_cast<size_t>(mix.channels) + chip]));
      if (sum > mixed || sum < mixed - 3) {
        if (off++ == 0) first_off = frame;
      }
    }
  }
  EXPECT_EQ(off, 0u) << "frames whose voices do not add up to the mix, the first " << first_off;
}

class KelmarStems : public testing::TestWithParam<FormatCase> {};

TEST_P(KelmarStems, EachVoiceAloneBesideTheMixOfTheSamePass) {
  const FormatCase& c = GetParam();
  for (const std::string& song : DemoSongs()) {
    SCOPED_TRACE(song);
    TempDir out;
    const std::string extension = std::string(".") + c.extension;
    const std::string mix_path = out / ("mix" + extension);
    const std::string plain_path = out / ("plain" + extension);
    std::vector<std::string> plain = {"render", song, "-o", plain_path, "--no-progress"};
    if (c.max_seconds != nullptr) plain.insert(plain.end(), {"--max-seconds", c.max_seconds});
    std::vector<std::string> stems = plain;
    stems[3] = mix_path;
    stems.push_back("--stems");
    const HostRun plain_run = RunKelmar(plain);
    ASSERT_EQ(plain_run.status, 0) << plain_run.err;
    const HostRun stems_run = RunKelmar(stems);
    ASSERT_EQ(stems_run.status, 0) << stems_run.err;
    EXPECT_EQ(stems_run.err, plain_run.err);  // the same words, of the mix alone

    const std::vector<std::string> voices = VoicesOf(song);
    std::vector<std::string> expected_files = {"mix" + extension, "plain" + extension};
    for (const std::string& voice : voices) expected_files.push_back("mix." + voice + extension);
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(out.Files(), expected_files);  // and nothing under a temporary name

    // The mix is the plain render, as far as two renders are the same at all.
    const DecodedSound mix = ReadDecodedSound(mix_path);
    EXPECT_EQ(mix.major_format, c.major_format);
    if (c.repeats == Repeats::kBytes || (c.repeats == Repeats::kMonoBytes && mix.channels == 1)) {
      EXPECT_EQ(ReadFileBytes(mix_path), ReadFileBytes(plain_path));
    }
    if (c.repeats != Repeats::kMonoBytes || mix.channels == 1) {
      EXPECT_EQ(mix.samples, ReadDecodedSound(plain_path).samples);
    }

    // Each stem is the library's render of its voice alone, over the frames of the mix.
    const auto frames = static_cast<size_t>(
        std::llround(static_cast<double>(mix.frames()) * 44100 / c.sample_rate));
    const LibrarySound library = RenderOnLibrary(song, frames, std::nullopt, true);
    ASSERT_EQ(library.voices.size(), voices.size());
    const std::string mix_title = TitleOf(mix_path);
    EXPECT_EQ(mix_title, IsTmc(song) ? TitleOf(plain_path) : "");
    if (c.likeness == 0) ExpectVoicesAddUpToTheMix(out / "mix", extension, voices, mix);
    for (size_t voice = 0; voice < voices.size(); ++voice) {
      SCOPED_TRACE(voices[voice]);
      const std::string path = out / ("mix." + voices[voice] + extension);
      const DecodedSound stem = ReadDecodedSound(path);
      EXPECT_EQ(stem.channels, 1);
      EXPECT_EQ(stem.sample_rate, c.sample_rate);
      EXPECT_EQ(stem.major_format, c.major_format);
      EXPECT_EQ(stem.frames(), mix.frames());
      EXPECT_EQ(TitleOf(path), mix_title.empty() ? "" : mix_title + " (" + voices[voice] + ")");
      if (c.likeness == 0) {
        EXPECT_EQ(ReadSound(path).samples, library.voices[voice]);
      } else {
        EXPECT_GE(Likeness(stem.samples, c.sample_rate, library.voices[voice]), c.likeness);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KelmarStems,
    testing::Values(FormatCase{"wav", SF_FORMAT_WAV, 44100, 0, Repeats::kBytes, nullptr},
                    FormatCase{"flac", SF_FORMAT_FLAC, 44100, 0, Repeats::kBytes, "20"},
                    FormatCase{"ogg", SF_FORMAT_OGG, 44100, 0.9, Repeats::kSound, "10"},
                    FormatCase{"opus", SF_FORMAT_OGG, 48000, 0.6, Repeats::kSound, "10"},
                    FormatCase{"mp3", SF_FORMAT_MPEG, 44100, 0.85, Repeats::kMonoBytes, "10"}),
    [](const testing::TestParamInfo<FormatCase>& format) {
      return std::string(format.param.extension);
    });

TEST(KelmarVoices, SoloOfOneVoiceIsTheMuteOfEveryOther) {
  for (const std::string& song : DemoSongs()) {
    SCOPED_TRACE(song);
    const std::vector<std::string> voices = VoicesOf(song);
    TempDir out;
    auto render = [&](const std::string& name, const std::vector<std::string>& options) {
      std::vector<std::string> arguments = {"render", song, "-o", out / name, "--max-seconds", "6"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      const HostRun run = RunKelmar(arguments);
      EXPECT_EQ(run.status, 0) << run.err;
      return ReadFileBytes(out / name);
    };
    const std::vector<uint8_t> solo = render("solo.wav", {"--solo", voices[0]});
    EXPECT_EQ(render("mute.wav", {"--mute", Joined(voices, 1, voices.size())}), solo);
    // By number, in another case, one option at a time, or solo and mute together.
    EXPECT_EQ(render("number.wav", {"--solo", "1"}), solo);
    std::vector<std::string> one_by_one;
    for (size_t voice = 1; voice < voices.size(); ++voice) {
      std::string name = voices[voice];
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      one_by_one.insert(one_by_one.end(), {"--mute", name});
    }
    EXPECT_EQ(render("lower.wav", one_by_one), solo);
    EXPECT_EQ(render("both.wav", {"--solo", Joined(voices, 0, 3), "--mute", Joined(voices, 1, 3)}),
              solo);
  }
}

TEST(KelmarVoices, TheMixHoldsTheVoicesHeardAsTheLibraryMixesThem) {
  struct Case {
    std::vector<std::string> options;
    uint32_t heard;
  };
  for (const std::string& song : DemoSongs()) {
    SCOPED_TRACE(song);
    const std::vector<std::string> voices = VoicesOf(song);
    std::vector<Case> cases;
    for (size_t voice = 0; voice < voices.size(); ++voice) {
      cases.push_back({{"--solo", voices[voice]}, 1u << voice});
    }
    const uint32_t all = (1u << voices.size()) - 1u;
    cases.push_back({{"--mute", voices[0] + "," + voices[3]}, all & ~0x09u});
    cases.push_back({{"--solo", "2,3,4", "--mute", "3"}, 0x0Au});
    const std::vector<int16_t> all_heard = RenderOnLibrary(song, 4 * 44100).mix;
    TempDir out;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.options[1]);
      std::vector<std::string> arguments = {"render",        song, "-o", out / "voices.wav",
                                            "--max-seconds", "4"};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const HostRun run = RunKelmar(arguments);
      ASSERT_EQ(run.status, 0) << run.err;
      const Sound sound = ReadSound(out / "voices.wav");
      const std::vector<int16_t> expected = RenderOnLibrary(song, 4 * 44100, c.heard).mix;
      EXPECT_EQ(sound.samples, expected);
      // Each case leaves out a voice that sounds in these seconds.
      EXPECT_NE(sound.samples, all_heard);
    }
  }
}

TEST(KelmarVoices, EveryVoiceHeardIsThePlainRenderByteForByte) {
  for (const std::string& song : DemoSongs()) {
    SCOPED_TRACE(song);
    const std::vector<std::string> voices = VoicesOf(song);
    TempDir out;
    ASSERT_EQ(RunKelmar({"render", song, "-o", out / "plain.flac"}).status, 0);
    const HostRun all = RunKelmar(
        {"render", song, "-o", out / "all.flac", "--solo", Joined(voices, 0, voices.size())});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(ReadFileBytes(out / "all.flac"), ReadFileBytes(out / "plain.flac"));
  }
}

TEST(KelmarVoices, RefusalsComeBeforeAnythingIsWritten) {
  const std::string tmc = std::string(KELMAR_EXAMPLES_DIR) + "/ember_lane.tmc";
  const std::string mpt = std::string(KELMAR_EXAMPLES_DIR) + "/tin_lantern.mpt";
  const std::string tmc_voices = "its voices are L1 L2 L3 L4 R1 R2 R3 R4\n";
  const std::string mpt_voices = "its voices are 1 2 3 4\n";
  TempDir out;
  const std::string wav = out / "song.wav";
  const std::string folder = out / "folder";
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // the whole of standard error
  };
  const Case cases[] = {
      {{"render", tmc, "-o", wav, "--mute", "L5"},
       "kelmar: " + tmc + ": --mute: no voice \"L5\" in the song; " + tmc_voices},
      {{"render", tmc, "-o", wav, "--solo", "L1,9"},
       "kelmar: " + tmc + ": --solo: no voice \"9\" in the song; " + tmc_voices},
      {{"render", tmc, "-o", wav, "--solo", "0"},
       "kelmar: " + tmc + ": --solo: no voice \"0\" in the song; " + tmc_voices},
      {{"render", tmc, "-o", wav, "--mute", ""},
       "kelmar: " + tmc + ": --mute: no voice \"\" in the song; " + tmc_voices},
      {{"render", mpt, "-o", wav, "--solo", "L1"},
       "kelmar: " + mpt + ": --solo: no voice \"L1\" in the song; " + mpt_voices},
      {{"render", mpt, "-o", wav, "--stems", "--mute", "5"},
       "kelmar: " + mpt + ": --mute: no voice \"5\" in the song; " + mpt_voices},
      // In a folder, before any song renders: the TMC song has R1, the MPT song has not.
      {{"render", "-d", folder, "--stems", "--mute", "R1", tmc, mpt},
       "kelmar: " + mpt + ": --mute: no voice \"R1\" in the song; " + mpt_voices},
      {{"render", mpt, "-o", "-", "--format", "wav", "--stems"},
       "kelmar: render: --stems writes a file per voice beside the output, and standard "
       "output takes one; give -o FILE or -d DIR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    HostRunSetup setup;
    setup.out_path = out / "standard_output";
    WriteFileBytes(setup.out_path, {});
    const HostRun run = RunKelmarWith(setup, c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(out.Files(), std::vector<std::string>{"standard_output"});
    EXPECT_TRUE(ReadFileBytes(setup.out_path).empty());
  }
  // The record mixes the chips itself and has no voices.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--mute", "1"}, std::vector<std::string>{"--solo", "2"},
        std::vector<std::string>{"--stems"}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> arguments = {"render", mpt, "-o", wav, "--record"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const HostRun run = RunKelmar(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "kelmar: render: --record plays through the module record, which has no voices; "
              "--mute, --solo and --stems render without it\n");
  }
  EXPECT_EQ(out.Files(), std::vector<std::string>{"standard_output"});
}

TEST(KelmarStems, AFolderOfTwoSongsHasEachSongsStemsBesideItsOutput) {
  const std::vector<std::string> songs = {std::string(KELMAR_EXAMPLES_DIR) + "/ember_lane.tmc",
                                          std::string(KELMAR_EXAMPLES_DIR) + "/tin_lantern.mpt"};
  TempDir out;
  const std::vector<std::string> render = {
      "render", "-d", out.path(), "--format", "flac",   "--max-seconds",  "5", "--stems", "--solo",
      "2",      "-j", "2",        songs[0],   songs[1], "--skip-existing"};
  const HostRun run = RunKelmar(render);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kelmar: 2 rendered, 0 failed\n");
  std::vector<std::string> expected;
  for (const std::string& song : songs) {
    const std::string name = song.substr(song.rfind('/') + 1);
    expected.push_back(name + ".flac");
    for (const std::string& voice : VoicesOf(song))
      expected.push_back(name + "." + voice + ".flac");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(out.Files(), expected);
  for (const std::string& song : songs) {
    SCOPED_TRACE(song);
    const std::string name = out / song.substr(song.rfind('/') + 1);
    const LibrarySound library = RenderOnLibrary(song, 5 * 44100, 0x02u, true);
    EXPECT_EQ(ReadSound(name + ".flac").samples, library.mix);  // voice 2 alone, as --solo says
    const std::vector<std::string> voices = VoicesOf(song);
    for (size_t voice = 0; voice < voices.size(); ++voice) {
      EXPECT_EQ(ReadSound(name + "." + voices[voice] + ".flac").samples, library.voices[voice])
          << voices[voice];
    }
  }

  // Under --skip-existing a song is left when its output and every stem are there.
  const HostRun again = RunKelmar(render);
  EXPECT_EQ(again.err, "kelmar: 0 rendered, 0 failed, 2 skipped (already there)\n");
  std::filesystem::remove(out / "tin_lantern.mpt.3.flac");
  const HostRun missing = RunKelmar(render);
  EXPECT_EQ(missing.err, "kelmar: 1 rendered, 0 failed, 1 skipped (already there)\n");
  EXPECT_EQ(out.Files(), expected);
}

TEST(KelmarStems, AStemThatCannotBeWrittenLeavesNoFileOfTheSong) {
  const std::string song = std::string(KELMAR_EXAMPLES_DIR) + "/tin_lantern.mpt";
  TempDir out;
  std::filesystem::create_directory(out / "mix.3.wav");  // where the third stem would go
  const HostRun run =
      RunKelmar({"render", song, "-o", out / "mix.wav", "--stems", "--max-seconds", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelmar: " + (out / "mix.3.wav") + ": cannot write output: Is a directory\n");
  EXPECT_EQ(out.Files(), std::vector<std::string>{"mix.3.wav"});
}

TEST(KelmarStems, AFullDiskFailsTheSongAndLeavesNothing) {
  SmallDisk disk("64k");
  if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.why_not();
  // A silent song of more than 20 minutes, quick to render: far more than the disk holds.
  const std::string song = HostileDir() + "/mpt_all_ff.mpt";
  for (const char* format : {"wav", "flac", "mp3"}) {
    SCOPED_TRACE(format);
    const HostRun run = RunKelmar(
        {"render", song, "-o", disk / (std::string("song.") + format), "--stems", "--no-progress"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(": cannot write output: No space left on device\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(disk.Files(), std::vector<std::string>{});
  }
}

}  // namespace
