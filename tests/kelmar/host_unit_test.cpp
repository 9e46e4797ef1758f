// The host's decisions that the end-to-end tests cannot reach cheaply: the container of a WAV
// that could pass 4 GiB, the formats by name and extension, the quality scale, the fade's
// curve, and the JSON escapes, case by case.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "fade.h"
#include "output_formats.h"
#include "text_format.h"

namespace {

TEST(HostOutputLimits, AWavThatCouldPassFourGibIsWrittenAsRf64) {
  const OutputFormat& wav = *FormatByName("wav");
  const OutputFormat& flac = *FormatByName("flac");
  const int64_t mono_fit = static_cast<int64_t>((kMaxWavBytes - kWavHeaderReserve) / 2);
  const int64_t stereo_fit = static_cast<int64_t>((kMaxWavBytes - kWavHeaderReserve) / 4);
  struct Case {
    const OutputFormat* format;
    int64_t frames;
    int channels;
    uint64_t max_wav_bytes;
    Container expected;
  };
  for (const Case& c : {
           Case{&wav, mono_fit, 1, kMaxWavBytes, Container::kAsNamed},
           Case{&wav, mono_fit + 1, 1, kMaxWavBytes, Container::kRf64},
           Case{&wav, stereo_fit, 2, kMaxWavBytes, Container::kAsNamed},
           Case{&wav, stereo_fit + 1, 2, kMaxWavBytes, Container::kRf64},
           Case{&wav, int64_t{1} << 40, 2, kMaxWavBytes, Container::kRf64},  // RF64 has no end
           Case{&wav, 0, 2, kMaxWavBytes, Container::kAsNamed},
           // The same rule under a limit small enough to reach in a test.
           Case{&wav, 1000, 1, 2000 + kWavHeaderReserve, Container::kAsNamed},
           Case{&wav, 1001, 1, 2000 + kWavHeaderReserve, Container::kRf64},
           // FLAC counts its frames in 36 bits; it has no 4 GiB limit.
           Case{&flac, (int64_t{1} << 36) - 1, 2, kMaxWavBytes, Container::kAsNamed},
           Case{&flac, int64_t{1} << 36, 2, kMaxWavBytes, Container::kTooLong},
           Case{FormatByName("ogg"), int64_t{1} << 40, 2, kMaxWavBytes, Container::kAsNamed},
           Case{FormatByName("opus"), int64_t{1} << 40, 2, kMaxWavBytes, Container::kAsNamed},
           Case{FormatByName("mp3"), int64_t{1} << 40, 2, kMaxWavBytes, Container::kAsNamed},
       }) {
    SCOPED_TRACE(std::string(c.format->name) + " " + std::to_string(c.frames));
    EXPECT_EQ(ChooseContainer(*c.format, c.frames, c.channels, c.max_wav_bytes), c.expected);
  }
}

TEST(HostOutputFormats, NamesAndExtensionsTellTheFormat) {
  struct Case {
    const char* path;
    const char* format;  // null: none
  };
  for (const Case& c :
       {Case{"a.wav", "wav"}, Case{"a.WAV", "wav"}, Case{"x/b.flac", "flac"}, Case{"c.ogg", "ogg"},
        Case{"c.oga", "ogg"}, Case{"d.opus", "opus"}, Case{"e.Mp3", "mp3"}, Case{"f.aiff", nullptr},
        Case{"wav", nullptr}, Case{"dir.wav/file", nullptr}, Case{"g.", nullptr}}) {
    SCOPED_TRACE(c.path);
    const OutputFormat* format = FormatByPath(c.path);
    if (c.format == nullptr) {
      EXPECT_EQ(format, nullptr);
    } else {
      ASSERT_NE(format, nullptr);
      EXPECT_STREQ(format->name, c.format);
      EXPECT_EQ(FormatByName(c.format), format);
    }
  }
  EXPECT_EQ(FormatByName("WAV"), nullptr);  // --format takes the names as listed
  EXPECT_EQ(FormatNames(), "wav, flac, ogg, opus, mp3");
  // Only Opus needs another rate than the song's; only the lossy formats take --quality.
  EXPECT_EQ(FormatByName("opus")->sample_rate, 48000);
  for (const char* name : {"wav", "flac", "ogg", "mp3"})
    EXPECT_EQ(FormatByName(name)->sample_rate, 0);
  for (const char* name : {"ogg", "opus", "mp3"}) EXPECT_TRUE(FormatByName(name)->lossy);
  for (const char* name : {"wav", "flac"}) EXPECT_FALSE(FormatByName(name)->lossy);
}

TEST(HostOutputFormats, QualityRunsOppositeToLibsndfilesCompressionLevel) {
  EXPECT_DOUBLE_EQ(CompressionLevel(0), 1.0);
  EXPECT_DOUBLE_EQ(CompressionLevel(10), 0.0);
  EXPECT_DOUBLE_EQ(CompressionLevel(kDefaultQuality), 0.4);
  EXPECT_DOUBLE_EQ(CompressionLevel(-3), 1.0);
  EXPECT_DOUBLE_EQ(CompressionLevel(42), 0.0);
}

TEST(HostFade, TheCurveFallsFromOneToZeroKeepingThePower) {
  constexpr int64_t kLength = 1000;
  EXPECT_NEAR(FadeGain(0, kLength), 1.0, 1e-5);
  EXPECT_NEAR(FadeGain(kLength / 2 - 1, kLength), std::sqrt(0.5), 1e-12);  // -3 dB halfway
  EXPECT_NEAR(FadeGain(kLength - 1, kLength), 0.0, 1e-12);
  for (int64_t i = 1; i < kLength; ++i) EXPECT_LT(FadeGain(i, kLength), FadeGain(i - 1, kLength));
  for (int64_t i = 0; i + 1 < kLength; ++i) {  // with the mirrored fade-in: constant power
    const double out = FadeGain(i, kLength);
    const double in = FadeGain(kLength - 2 - i, kLength);
    EXPECT_NEAR(out * out + in * in, 1.0, 1e-12);
  }
  // Applied over two runs, as over the ends of a ring, it is the same as in one.
  std::vector<int16_t> whole(2 * kLength, 30000);
  std::vector<int16_t> split = whole;
  ApplyFade(whole.data(), 2, kLength, 0, kLength);
  ApplyFade(split.data(), 2, 300, 0, kLength);
  ApplyFade(split.data() + 600, 2, kLength - 300, 300, kLength);
  EXPECT_EQ(whole, split);
  EXPECT_EQ(whole[2 * 499], static_cast<int16_t>(std::lround(30000 * std::sqrt(0.5))));
  EXPECT_EQ(whole.back(), 0);
}

TEST(HostJson, EveryControlCharacterAndLineSeparatorIsEscaped) {
  struct Case {
    std::string_view latin1;
    const char* json;
  };
  for (const Case& c :
       {Case{"plain", "\"plain\""}, Case{"a\"b\\c", "\"a\\\"b\\\\c\""},
        Case{std::string_view("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        Case{"\x7f", "\"\\u007f\""}, Case{"\x80\x85\x9f", "\"\\u0080\\u0085\\u009f\""},
        Case{"\xa0\xe9\xff", "\"\xc2\xa0\xc3\xa9\xc3\xbf\""}}) {
    EXPECT_EQ(JsonString(c.latin1), c.json);
  }
  struct PathCase {
    const char* path;
    const char* json;
  };
  for (const PathCase& c : {
           PathCase{"/songs/a.tmc", "\"/songs/a.tmc\""},
           PathCase{"caf\xc3\xa9.tmc", "\"caf\xc3\xa9.tmc\""},  // UTF-8 stays
           PathCase{"a\xe2\x80\xa8"
                    "b\xe2\x80\xa9",
                    "\"a\\u2028b\\u2029\""},                    // line separators
           PathCase{"\xc2\x85\xc2\x9f", "\"\\u0085\\u009f\""},  // C1 in UTF-8
           PathCase{"\xe9t\xe9", "\"\xc3\xa9t\xc3\xa9\""},      // stray bytes: Latin-1
           PathCase{"\x85", "\"\\u0085\""},
           PathCase{"\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},             // overlong: two bytes
           PathCase{"\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\\u0080\""},  // a surrogate
           PathCase{"\xf0\x9f\x8e\xb5", "\"\xf0\x9f\x8e\xb5\""},     // beyond the BMP
           PathCase{"\xe2\x80", "\"\xc3\xa2\\u0080\""},              // cut short
           PathCase{"\t\"", "\"\\u0009\\\"\""},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(JsonPathString(c.path), c.json);
  }
}

}  // namespace
