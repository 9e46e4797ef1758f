// The voices of libkelmar's songs: muting is output only. For every golden song, with all
// voices heard the sound is the golden one; a solo render of a voice is the mix with that voice
// alone heard; the voices rendered in one pass beside the mix are the solo renders; the voices
// of a chip add up to its mix within the rounding of the conversion; and neither the register
// values nor another voice's samples change with what is muted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "kelmar.h"

namespace {

constexpr size_t kFrames = 6 * KELMAR_SAMPLE_RATE;

const char* const kGoldenSongs[] = {
    "mpt_1001_full.mpt", "mpt_1002_tones.mpt", "mpt_1003_joins.mpt", "mpt_1004_fast.mpt",
    "mpt_1005_full.mpt", "mpt_1006_tones.mpt", "mpt_1007_joins.mpt", "mpt_1008_fast.mpt",
    "tmc_1001_full.tmc", "tmc_1002_tones.tmc", "tmc_1003_joins.tm8", "tmc_1004_fast.tmc",
    "tmc_1005_full.tmc", "tmc_1006_tones.tmc", "tmc_1007_joins.tmc", "tmc_1008_fast.tmc",
};

struct VoicesRender {
  std::vector<int16_t> mix;
  std::vector<std::vector<int16_t>> voices;  // each voice alone, mono
  std::vector<kelmar_registers> registers;   // after each piece
};

kelmar_song* OpenGolden(const std::string& name, kelmar_info* info) {
  kelmar_song* song = kelmar_open_file((GoldenDir() + "/" + name).c_str(), nullptr);
  EXPECT_NE(song, nullptr) << name;
  if (song == nullptr) return nullptr;
  kelmar_song_info(song, info);
  kelmar_set_limit(song, static_cast<int64_t>(kFrames));
  return song;
}

// Renders the song's first kFrames frames in pieces of `piece`, with the heard voices `heard`,
// through kelmar_render_voices when `with_voices`, else kelmar_render.
VoicesRender Render(const std::string& name, uint32_t heard, bool with_voices,
                    size_t piece = 1000) {
  VoicesRender out;
  kelmar_info info;
  kelmar_song* song = OpenGolden(name, &info);
  if (song == nullptr) return out;
  EXPECT_EQ(kelmar_set_voices(song, heard), 0);
  const auto channels = static_cast<size_t>(info.channels);
  out.mix.resize(kFrames * channels);
  if (with_voices)
    out.voices.assign(static_cast<size_t>(info.voices), std::vector<int16_t>(kFrames));
  size_t done = 0;
  for (;;) {
    int16_t* voices[KELMAR_MAX_VOICES] = {};
    for (size_t v = 0; v < out.voices.size(); ++v) voices[v] = out.voices[v].data() + done;
    const size_t want = std::min(piece, kFrames - done);
    const size_t got =
        with_voices ? kelmar_render_voices(song, out.mix.data() + done * channels, voices, want)
                    : kelmar_render(song, out.mix.data() + done * channels, want);
    if (got == 0) break;
    done += got;
    kelmar_registers registers;
    kelmar_song_registers(song, &registers);
    out.registers.push_back(registers);
  }
  out.mix.resize(done * channels);
  for (std::vector<int16_t>& voice : out.voices) voice.resize(done);
  kelmar_close(song);
  return out;
}

bool SameRegisters(const std::vector<kelmar_registers>& a, const std::vector<kelmar_registers>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const kelmar_registers& x, const kelmar_registers& y) {
                      return x.chips == y.chips && std::equal(x.audctl, x.audctl + 2, y.audctl) &&
                             std::equal(x.audf, x.audf + 8, y.audf) &&
                             std::equal(x.audc, x.audc + 8, y.audc);
                    });
}

// Channel `chip` of interleaved frames.
std::vector<int16_t> ChipOf(const std::vector<int16_t>& mix, int chips, int chip) {
  std::vector<int16_t> out;
  for (size_t i = static_cast<size_t>(chip); i < mix.size(); i += static_cast<size_t>(chips)) {
    out.push_back(mix[i]);
  }
  return out;
}

class GoldenVoices : public testing::TestWithParam<const char*> {};

TEST_P(GoldenVoices, MutingIsOutputOnly) {
  const std::string name = GetParam();
  kelmar_info info;
  kelmar_song* probe = OpenGolden(name, &info);
  ASSERT_NE(probe, nullptr);
  kelmar_close(probe);
  const uint32_t all = (1u << info.voices) - 1u;
  const int chips = info.chips;

  const VoicesRender plain = Render(name, KELMAR_ALL_VOICES, false);
  const Wav golden = ReadWav(GoldenDir() + "/" + name + ".wav");
  ASSERT_EQ(plain.mix, golden.samples);
  const VoicesRender stems = Render(name, KELMAR_ALL_VOICES, true);
  ASSERT_EQ(stems.mix, plain.mix) << "the mix beside the voices";
  ASSERT_TRUE(SameRegisters(stems.registers, plain.registers));

  for (int v = 0; v < info.voices; ++v) {
    SCOPED_TRACE(name + " voice " + std::to_string(v));
    // The solo render: the voice on its chip, every other chip at rest.
    const VoicesRender solo = Render(name, 1u << v, false);
    ASSERT_EQ(solo.mix.size(), plain.mix.size());
    EXPECT_TRUE(SameRegisters(solo.registers, plain.registers));
    for (int chip = 0; chip < chips; ++chip) {
      const std::vector<int16_t> side = ChipOf(solo.mix, chips, chip);
      if (chip == v / 4) {
        EXPECT_EQ(side, stems.voices[static_cast<size_t>(v)])
            << "the voice rendered beside the mix";
      } else {
        EXPECT_EQ(side, std::vector<int16_t>(side.size(), -32768)) << "a chip with no voice heard";
      }
    }
    // Muting the voice leaves every voice's own samples as they were, and the others' mix.
    const VoicesRender muted = Render(name, all & ~(1u << v), true);
    EXPECT_EQ(muted.voices, stems.voices);
    EXPECT_TRUE(SameRegisters(muted.registers, plain.registers)) << "muted";
  }

  // Each chip's frame is its voices' sum: the conversion keeps the top 16 bits of the summed
  // levels, so the voices' samples, each rounded down on its own, add up to the mix's sample
  // or to up to 3 below it (4 voices a chip).
  for (int chip = 0; chip < chips; ++chip) {
    const std::vector<int16_t> side = ChipOf(plain.mix, chips, chip);
    for (size_t i = 0; i < side.size(); ++i) {
      int sum = 0;
      for (int v = 4 * chip; v < 4 * chip + 4; ++v)
        sum += stems.voices[static_cast<size_t>(v)][i] + 32768;
      const int lack = side[i] + 32768 - sum;
      ASSERT_GE(lack, 0) << "frame " << i;
      ASSERT_LE(lack, 3) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Library, GoldenVoices, testing::ValuesIn(kGoldenSongs),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });

// The heard voices change at the next frame handed out, whatever was rendered before; the
// frames up to then are the mix as it was.
TEST(LibraryVoices, ChangesTakeEffectAtTheNextFrame) {
  for (const char* name : {"tmc_1001_full.tmc", "mpt_1005_full.mpt"}) {
    SCOPED_TRACE(name);
    const VoicesRender plain = Render(name, KELMAR_ALL_VOICES, false);
    const VoicesRender muted = Render(name, 0x5, false);
    kelmar_info info;
    kelmar_song* song = OpenGolden(name, &info);
    ASSERT_NE(song, nullptr);
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<int16_t> out(kFrames * channels);
    // Pieces that end inside the emulator's blocks, both ways round.
    const size_t first = 1000;
    const size_t second = 12345;
    ASSERT_EQ(kelmar_render(song, out.data(), first), first);
    kelmar_set_voices(song, 0x5);
    ASSERT_EQ(kelmar_render(song, out.data() + first * channels, second), second);
    kelmar_set_voices(song, KELMAR_ALL_VOICES);
    const size_t rest = kFrames - first - second;
    ASSERT_EQ(kelmar_render(song, out.data() + (first + second) * channels, rest), rest);
    kelmar_close(song);
    const auto at = [&](size_t frame) { return static_cast<ptrdiff_t>(frame * channels); };
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + at(first), plain.mix.begin()));
    EXPECT_TRUE(std::equal(out.begin() + at(first), out.begin() + at(first + second),
                           muted.mix.begin() + at(first)));
    EXPECT_TRUE(std::equal(out.begin() + at(first + second), out.end(),
                           plain.mix.begin() + at(first + second)));
  }
}

// The library renders blocks of the sizes its callers ask for: any pieces give the same frames,
// with and without the voices.
TEST(LibraryVoices, PiecesOfAnySizeGiveTheSameFrames) {
  for (const char* name : {"tmc_1004_fast.tmc", "mpt_1004_fast.mpt"}) {
    SCOPED_TRACE(name);
    const Wav golden = ReadWav(GoldenDir() + "/" + name + ".wav");
    const VoicesRender whole = Render(name, KELMAR_ALL_VOICES, true, 576);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{128}, size_t{575}, size_t{4096}}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(Render(name, KELMAR_ALL_VOICES, false, piece).mix, golden.samples);
      const VoicesRender pieces = Render(name, 0x3, true, piece);
      EXPECT_EQ(pieces.voices, whole.voices);
    }
  }
}

TEST(LibraryVoices, NamesMasksAndArguments) {
  kelmar_info info;
  kelmar_song* tmc = OpenGolden("tmc_1001_full.tmc", &info);
  kelmar_song* mpt = OpenGolden("mpt_1001_full.mpt", &info);
  ASSERT_NE(tmc, nullptr);
  ASSERT_NE(mpt, nullptr);
  const char* const tmc_names[] = {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4"};
  for (int v = 0; v < 8; ++v) EXPECT_STREQ(kelmar_voice_name(tmc, v), tmc_names[v]);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(kelmar_voice_name(mpt, v), std::to_string(v + 1));
  EXPECT_EQ(kelmar_voice_name(mpt, 4), nullptr);
  EXPECT_EQ(kelmar_voice_name(tmc, -1), nullptr);
  EXPECT_EQ(kelmar_voice_name(nullptr, 0), nullptr);

  EXPECT_EQ(kelmar_voices(tmc), 0xFFu);
  EXPECT_EQ(kelmar_voices(mpt), 0x0Fu);
  EXPECT_EQ(kelmar_set_voices(mpt, 0xF2u), 0);
  EXPECT_EQ(kelmar_voices(mpt), 0x02u) << "bits past the song's voices are dropped";
  EXPECT_EQ(kelmar_set_voices(nullptr, 0), -1);
  EXPECT_EQ(kelmar_voices(nullptr), 0u);

  // Nothing wanted but the frames' count: the song still moves on.
  EXPECT_EQ(kelmar_render_voices(mpt, nullptr, nullptr, 100), 100u);
  EXPECT_EQ(kelmar_position(mpt), 100);
  EXPECT_EQ(kelmar_render_voices(nullptr, nullptr, nullptr, 100), 0u);
  kelmar_close(tmc);
  kelmar_close(mpt);
}

// The malformed files that the players take: their voices render safely beside the mix, with
// some muted, as far as the library's limit lets them play (the sanitizer build watches every
// read and write).
TEST(LibraryVoices, MalformedSongsRenderTheirVoicesSafely) {
  int played = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HostileDir())) {
    const std::string path = entry.path().string();
    kelmar_song* song = kelmar_open_file(path.c_str(), nullptr);
    if (song == nullptr) continue;
    SCOPED_TRACE(path);
    ++played;
    kelmar_info info;
    kelmar_song_info(song, &info);
    kelmar_set_limit(song, 5 * KELMAR_SAMPLE_RATE);
    kelmar_set_voices(song, 0x5A);
    constexpr size_t kPiece = 1000;
    std::vector<int16_t> mix(kPiece * 2);
    std::vector<std::vector<int16_t>> voices(KELMAR_MAX_VOICES, std::vector<int16_t>(kPiece));
    int16_t* voice_out[KELMAR_MAX_VOICES] = {};
    for (int v = 0; v < info.voices; ++v) voice_out[v] = voices[static_cast<size_t>(v)].data();
    size_t frames = 0;
    for (size_t got; (got = kelmar_render_voices(song, mix.data(), voice_out, kPiece)) > 0;) {
      ASSERT_LE(got, kPiece);
      frames += got;
    }
    EXPECT_LE(frames, size_t{5 * KELMAR_SAMPLE_RATE});
    kelmar_close(song);
  }
  EXPECT_GT(played, 0);
}

}  // namespace
