// kelmar render as a converter of whole collections: songs that never end, the fade, every
// output format with its tags, the closing count of a render into a folder, JSON that no
// line-oriented reader splits, and what a subcommand loads.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "golden.h"
#include "kelmar_run.h"
#include "mpt_song_writer.h"

namespace {

std::string Golden(const char* name) {
  return GoldenDir() + "/" + name;
}

// An MPT song whose four tracks fill all 256 positions without an end marker: it plays on
// without end, and its length is one pass through the positions, 256 x 2 rows x 20 ms.
constexpr int kEndlessLengthMs = 10240;
constexpr int64_t kEndlessLengthFrames = int64_t{kEndlessLengthMs} * 441 / 10;

std::vector<uint8_t> EndlessSong() {
  MptSong song = OneChannelSong({Instr(0), Note(12), kEmptyStep},
                                MptInstrument().Steady(0xaf));  // a steady pure tone
  song.pattern_length = 2;
  song.tempo = 1;
  for (int channel = 0; channel < 4; ++channel) {
    song.tracks[channel].assign(256, Play(channel == 0 ? 1 : kAbsentPattern));
  }
  return BuildMptFile(song);
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(KelmarConverter, AnEndlessSongIsCutAtItsLengthWithOneLineSayingSo) {
  TempSong endless(EndlessSong(), ".mpt");
  const HostRun info = RunKelmar({"info", "--json", endless.name()});
  ASSERT_EQ(info.status, 0) << info.err;
  ASSERT_EQ(ParseFlatJson(info.out)["length_ms"], std::to_string(kEndlessLengthMs));

  TempDir out;
  const HostRun run = RunKelmar({"render", endless.name(), "-o", out / "cut.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadSound(out / "cut.wav").samples.size(), static_cast<size_t>(kEndlessLengthFrames));
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find(endless.name() + ": does not end; cut at its length, 0:10.240"),
            std::string::npos)
      << run.err;

  // More than its length when asked, and then nothing to say; also from a later start.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--max-seconds", "12.5"},
        std::vector<std::string>{"--max-seconds", "12.5", "--start", "3"}}) {
    std::vector<std::string> arguments = {"render", endless.name(), "-o", out / "more.wav"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const HostRun more = RunKelmar(arguments);
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(ReadSound(out / "more.wav").samples.size(), 551250u);
    EXPECT_EQ(more.err, "");
  }
  // From 3 s on, the cut is still at the song's length.
  const HostRun later =
      RunKelmar({"render", endless.name(), "-o", out / "later.wav", "--start", "3"});
  ASSERT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(ReadSound(out / "later.wav").samples.size(),
            static_cast<size_t>(kEndlessLengthFrames - 3 * 44100));
  EXPECT_NE(later.err.find("cut at its length, 0:10.240"), std::string::npos) << later.err;
}

TEST(KelmarConverter, SongsThatEndAreNotCutAndSayNothing) {
  for (const char* name : {"mpt_1002_tones.mpt", "tmc_1001_full.tmc"}) {
    SCOPED_TRACE(name);
    TempDir out;
    const HostRun info = RunKelmar({"info", "--json", Golden(name)});
    const int64_t length_frames = std::stoll(ParseFlatJson(info.out)["length_ms"]) * 441 / 10;
    const HostRun run = RunKelmar({"render", Golden(name), "-o", out / "song.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Sound song = ReadSound(out / "song.wav");
    const std::vector<int16_t> recorded = ReadWav(Golden(name) + ".wav").samples;  // 6 s
    ASSERT_GT(song.samples.size(), recorded.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), song.samples.begin()));
    // The player runs a little faster than its nominal rate, so a song ends just before the
    // length the dry run gives.
    const auto frames = static_cast<int64_t>(song.samples.size()) / song.channels;
    EXPECT_LE(frames, length_frames);
    EXPECT_GT(frames, length_frames - 441);

    // A limit beyond what FLAC can count (2^36 frames) is no reason to refuse a song that ends.
    const HostRun flac =
        RunKelmar({"render", Golden(name), "-o", out / "song.flac", "--max-seconds", "2000000"});
    ASSERT_EQ(flac.status, 0) << flac.err;
    EXPECT_EQ(flac.err, "");
    EXPECT_EQ(ReadSound(out / "song.flac").samples, song.samples);

    // Limits and fades of any size are counted without overflow, at the song's rate and at
    // Opus's; the song still ends by itself, unfaded.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--max-seconds", "1e300"},
          std::vector<std::string>{"--fade", "1e300"}}) {
      std::vector<std::string> arguments = {"render", Golden(name), "-o", out / "huge.wav"};
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      const HostRun huge = RunKelmar(arguments);
      ASSERT_EQ(huge.status, 0) << extra[0] << ": " << huge.err;
      EXPECT_EQ(huge.err, "") << extra[0];
      EXPECT_EQ(ReadSound(out / "huge.wav").samples, song.samples) << extra[0];
    }
    const HostRun opus =
        RunKelmar({"render", Golden(name), "-o", out / "song.opus", "--max-seconds", "1e12"});
    ASSERT_EQ(opus.status, 0) << opus.err;
    EXPECT_EQ(opus.err, "");
  }
}

// The equal-power curve, written out independently of the host: cos(pi/2 x (i+1)/n).
double ExpectedGain(int64_t index, int64_t length) {
  return std::cos(std::numbers::pi / 2 * static_cast<double>(index + 1) /
                  static_cast<double>(length));
}

// Every sample of faded is plain's, and over its last fade_frames scaled by the curve.
void ExpectFadedEnd(const Sound& plain, const Sound& faded, int64_t fade_frames) {
  ASSERT_EQ(plain.samples.size(), faded.samples.size());
  const int64_t frames = static_cast<int64_t>(plain.samples.size()) / plain.channels;
  const int64_t fade_start = frames - fade_frames;
  int mismatches = 0;
  for (int64_t frame = 0; frame < frames; ++frame) {
    const double gain = frame < fade_start ? 1.0 : ExpectedGain(frame - fade_start, fade_frames);
    for (int c = 0; c < plain.channels; ++c) {
      const size_t i = static_cast<size_t>(frame * plain.channels + c);
      if (std::abs(faded.samples[i] - plain.samples[i] * gain) > 0.5 + 1e-9) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(faded.samples.back(), 0);
}

TEST(KelmarConverter, FadeLaysAnEqualPowerCurveOverTheEndOfACut) {
  TempSong endless(EndlessSong(), ".mpt");
  TempDir out;
  struct Case {
    std::vector<std::string> limit;
    const char* fade;
    int64_t fade_frames;
  };
  for (const Case& c :
       {Case{{"--max-seconds", "3"}, "1", 44100}, Case{{"--max-seconds", "2.5"}, "0.25", 11025},
        Case{{"--max-seconds", "0.5"}, "2", 22050},  // longer than the cut
        Case{{}, "1.5", 66150}}) {                   // cut at the song's length
    SCOPED_TRACE(c.fade);
    std::vector<std::string> plain_run = {"render", endless.name(), "-o", out / "plain.wav"};
    plain_run.insert(plain_run.end(), c.limit.begin(), c.limit.end());
    std::vector<std::string> faded_run = {"render",          endless.name(), "-o",
                                          out / "faded.wav", "--fade",       c.fade};
    faded_run.insert(faded_run.end(), c.limit.begin(), c.limit.end());
    ASSERT_EQ(RunKelmar(plain_run).status, 0);
    ASSERT_EQ(RunKelmar(faded_run).status, 0);
    ExpectFadedEnd(ReadSound(out / "plain.wav"), ReadSound(out / "faded.wav"), c.fade_frames);
  }
  // The curve keeps the power: a fade-in mirrored onto the fade-out sums to one throughout.
  for (int64_t i = 0; i + 1 < 44100; i += 4410) {
    const double out_gain = ExpectedGain(i, 44100);
    const double in_gain = ExpectedGain(44100 - 2 - i, 44100);
    EXPECT_NEAR(out_gain * out_gain + in_gain * in_gain, 1.0, 1e-9);
  }
}

TEST(KelmarConverter, ASongThatEndsIsFadedOnlyWhenAskedAlways) {
  const std::string song = Golden("mpt_1002_tones.mpt");
  TempDir out;
  ASSERT_EQ(RunKelmar({"render", song, "-o", out / "plain.wav"}).status, 0);
  ASSERT_EQ(RunKelmar({"render", song, "-o", out / "fade.wav", "--fade", "2"}).status, 0);
  ASSERT_EQ(
      RunKelmar({"render", song, "-o", out / "always.wav", "--fade", "2", "--fade-always"}).status,
      0);
  // A limit past the end is no cut either.
  ASSERT_EQ(
      RunKelmar({"render", song, "-o", out / "past.wav", "--fade", "2", "--max-seconds", "60"})
          .status,
      0);
  const Sound plain = ReadSound(out / "plain.wav");
  EXPECT_EQ(ReadSound(out / "fade.wav").samples, plain.samples);
  EXPECT_EQ(ReadSound(out / "past.wav").samples, plain.samples);
  ExpectFadedEnd(plain, ReadSound(out / "always.wav"), 88200);
}

struct Tags {
  int major_format = 0;
  int sample_rate = 0;
  int channels = 0;
  int64_t frames = 0;
  std::string title, software, comment;
};

Tags ReadTags(const std::string& path) {
  Tags tags;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return tags;
  }
  tags.major_format = info.format & SF_FORMAT_TYPEMASK;
  tags.sample_rate = info.samplerate;
  tags.channels = info.channels;
  tags.frames = info.frames;
  auto text = [&](int kind) {
    const char* value = sf_get_string(file, kind);
    return value == nullptr ? std::string() : std::string(value);
  };
  tags.title = text(SF_STR_TITLE);
  tags.software = text(SF_STR_SOFTWARE);
  tags.comment = text(SF_STR_COMMENT);
  sf_close(file);
  return tags;
}

TEST(KelmarConverter, EveryFormatReadsBackWithItsTitleAndSoftware) {
  struct Case {
    const char* extension;
    int major_format;
    int sample_rate;
    bool software_in_comment;  // MP3's ID3v1 tag has no software field
  };
  const std::string tmc = Golden("tmc_1002_tones.tmc");
  const std::string mpt = Golden("mpt_1002_tones.mpt");
  TempDir out;
  for (const Case& c :
       {Case{"wav", SF_FORMAT_WAV, 44100, false}, Case{"flac", SF_FORMAT_FLAC, 44100, false},
        Case{"ogg", SF_FORMAT_OGG, 44100, false}, Case{"opus", SF_FORMAT_OGG, 48000, false},
        Case{"mp3", SF_FORMAT_MPEG, 44100, true}}) {
    SCOPED_TRACE(c.extension);
    const std::string name = out / (std::string("tmc.") + c.extension);
    const HostRun run = RunKelmar({"render", tmc, "-o", name, "--max-seconds", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Tags tags = ReadTags(name);
    EXPECT_EQ(tags.major_format, c.major_format);
    EXPECT_EQ(tags.sample_rate, c.sample_rate);
    EXPECT_EQ(tags.channels, 2);
    EXPECT_EQ(tags.frames, 2 * c.sample_rate);  // resampled to the frame
    EXPECT_EQ(tags.title, "TUNE LEAD");         // the song name, without its padding
    EXPECT_EQ((c.software_in_comment ? tags.comment : tags.software).rfind("kelmar ", 0), 0u)
        << tags.software << tags.comment;

    // An MPT song's title is its path: no title tag. The format by --format, mono.
    const std::string named = out / (std::string("mpt-") + c.extension + ".out");
    ASSERT_EQ(RunKelmar({"render", mpt, "-o", named, "--max-seconds", "1", "--format", c.extension})
                  .status,
              0);
    const Tags mono = ReadTags(named);
    EXPECT_EQ(mono.major_format, c.major_format);
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.title, "");
  }
}

TEST(KelmarConverter, QualityChangesTheSizeOfLossyFiles) {
  const std::string song = Golden("tmc_1001_full.tmc");
  TempDir out;
  for (const char* extension : {"ogg", "opus", "mp3"}) {
    SCOPED_TRACE(extension);
    std::vector<off_t> sizes;
    for (const char* quality : {"1", "9"}) {
      const std::string name = out / (std::string(quality) + "." + extension);
      ASSERT_EQ(RunKelmar({"render", song, "-o", name, "--max-seconds", "4", "--quality", quality})
                    .status,
                0);
      struct stat status {};
      ASSERT_EQ(stat(name.c_str(), &status), 0);
      sizes.push_back(status.st_size);
    }
    EXPECT_LT(sizes[0], sizes[1]);
  }
  const HostRun out_of_range = RunKelmar({"render", song, "-o", out / "x.ogg", "--quality", "11"});
  EXPECT_NE(out_of_range.status, 0);
}

TEST(KelmarConverter, AFolderRenderCountsWhatBecameOfEverySong) {
  TempDir out;
  const std::vector<std::string> songs = {Golden("mpt_1002_tones.mpt"),
                                          HostileDir() + "/bad_signature.tmc",
                                          Golden("tmc_1002_tones.tmc")};
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    TempDir folder;
    std::vector<std::string> arguments = {"render",        "-d", folder.path(), "-j",  jobs,
                                          "--max-seconds", "1",  "--format",    "flac"};
    arguments.insert(arguments.end(), songs.begin(), songs.end());
    const HostRun run = RunKelmar(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad_signature.tmc: not a TMC/MPT song\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1),
              "kelmar: 2 rendered, 1 failed\n");
    EXPECT_EQ(folder.Files(),
              (std::vector<std::string>{"mpt_1002_tones.mpt.flac", "tmc_1002_tones.tmc.flac"}));

    // Again with --skip-existing: what is there stays as it is, only the missing are tried.
    {
      std::ofstream mark(folder / "tmc_1002_tones.tmc.flac", std::ios::binary | std::ios::trunc);
      mark << "kept";
    }
    arguments.push_back("--skip-existing");
    const HostRun again = RunKelmar(arguments);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("kelmar: 0 rendered, 1 failed, 2 skipped (already there)\n"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(ReadFileText(folder / "tmc_1002_tones.tmc.flac"), "kept");
  }
  // All well: exit status 0 and the count.
  const HostRun good = RunKelmar({"render", "-d", out.path(), "--max-seconds", "0.5",
                                  Golden("mpt_1001_full.mpt"), Golden("tmc_1001_full.tmc")});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "kelmar: 2 rendered, 0 failed\n");
}

TEST(KelmarConverter, InfoJsonEscapesEveryLineBreakAReaderMightSee) {
  std::vector<uint8_t> song = ReadFileBytes(Golden("tmc_1002_tones.tmc"));
  const uint8_t name[] = {'a', 0x85, 'b', 0x7f, 0x1f, 0x80, 0x9f, 0xa0, 0x0a};
  std::copy(std::begin(name), std::end(name), song.begin() + 6);  // the name field's start
  TempDir folder;
  // A file name with U+2028 (LINE SEPARATOR), an accented letter and a stray byte.
  const std::string path = folder / "line\xe2\x80\xa8sep \xc3\xa9 \xff.tmc";
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
  }
  const HostRun run = RunKelmar({"info", "--json", path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), 1u);
  EXPECT_NE(run.out.find("\"title\": \"a\\u0085b\\u007f\\u001f\\u0080\\u009f\xc2\xa0\\u000a"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("line\\u2028sep \xc3\xa9 \xc3\xbf.tmc\""), std::string::npos) << run.out;
  // Nothing a reader could take for a line break is left raw: C1 controls, U+2028, U+2029.
  for (const char* raw : {"\xc2\x85", "\xc2\x80", "\xc2\x9f", "\xe2\x80\xa8", "\x7f"}) {
    EXPECT_EQ(run.out.find(raw), std::string::npos) << raw;
  }
  EXPECT_EQ(ParseFlatJson(run.out)["title"].substr(0, 3), "a\xc2\x85");
}

// libsndfile and its codecs are loaded only by a render that writes a file.
TEST(KelmarConverter, InfoAndRegsLoadNoSoundFileLibrary) {
  const std::string song = Golden("tmc_1002_tones.tmc");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"info", song}, std::vector<std::string>{"regs", song}}) {
    SCOPED_TRACE(arguments[0]);
    const HostRun run = RunKelmar(arguments, "", {"LD_DEBUG=files"});
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("libc.so"), std::string::npos);  // the loader does report
    for (const char* library : {"libsndfile", "libFLAC", "libvorbis", "libopus", "libmp3lame",
                                "libmpg123", "libsamplerate", "libSDL2"}) {
      EXPECT_EQ(run.err.find(library), std::string::npos) << library;
    }
  }
  TempDir out;
  const HostRun render = RunKelmar({"render", song, "-o", out / "a.flac", "--max-seconds", "0.1"},
                                   "", {"LD_DEBUG=files"});
  ASSERT_EQ(render.status, 0);
  EXPECT_NE(render.err.find("libsndfile"), std::string::npos);
}

}  // namespace
