// The host's voices without a song: the lists of --mute and --solo, the heard voices they leave,
// the stems' names beside an output, and play's keys and status line, case by case.
#include <gtest/gtest.h>

#include "output_formats.h"
#include "stem_paths.h"
#include "terminal_keys.h"
#include "voice_names.h"

namespace {

// A name's place in the list is its voice's bit in the masks below: L1 is bit 0, R1 bit 4, R4 bit
// 7. So "l1" and "r4" give 0x01 | 0x80 = 0x81, and the number 5, counted from 1, is R1 again,
// 0x10.
const std::vector<std::string> kTmc = {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4"};
const std::vector<std::string> kMpt = {"1", "2", "3", "4"};

TEST(HostVoices, ListsNameVoicesByNameInAnyCaseOrByNumber) {
  struct Case {
    const std::vector<std::string>* song;
    std::vector<std::string> entries;
    // One bad entry refuses the whole list, even after a good one, as in "L1", "9". An empty list
    // is no refusal: it names no voice and gives 0x00.
    std::optional<uint32_t> voices;
    const char* unknown;  // when voices is nullopt
  };
  const Case cases[] = {
      {&kTmc, {}, 0x00, ""},
      {&kTmc, {"L1"}, 0x01, ""},
      {&kTmc, {"l1", "r4"}, 0x81, ""},
      {&kTmc, {"1", "8"}, 0x81, ""},
      {&kTmc, {"R1", "5"}, 0x10, ""},  // the same voice twice
      {&kTmc, {" L2 "}, 0x02, ""},
      {&kTmc, {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4"}, 0xFF, ""},
      {&kTmc, {"L5"}, std::nullopt, "L5"},
      {&kTmc, {"L1", "9"}, std::nullopt, "9"},
      {&kTmc, {"0"}, std::nullopt, "0"},
      {&kTmc, {"01"}, std::nullopt, "01"},
      {&kTmc, {"L"}, std::nullopt, "L"},
      {&kTmc, {""}, std::nullopt, ""},
      {&kTmc, {"L1", "R1x"}, std::nullopt, "R1x"},
      {&kMpt, {"1", "4"}, 0x09, ""},
      {&kMpt, {"3"}, 0x04, ""},
      {&kMpt, {"L1"}, std::nullopt, "L1"},
      {&kMpt, {"5"}, std::nullopt, "5"},
  };
  for (const Case& c : cases) {
    // A value no row expects. The refused entry "" must come back as an empty string, which a
    // string that started out empty could not tell from one never set.
    std::string unknown = "(none)";
    const std::optional<uint32_t> voices = NamedVoices(c.entries, *c.song, unknown);
    SCOPED_TRACE(testing::PrintToString(c.entries));
    EXPECT_EQ(voices, c.voices);
    if (!c.voices) {
      EXPECT_EQ(unknown, c.unknown);
    }
  }
}

TEST(HostVoices, SoloComesFirstThenTheMutesAreTakenOff) {
  struct Case {
    int voices;
    // nullopt starts from all of the song's voices, while a solo of 0x00 starts from none and
    // leaves silence.
    std::optional<uint32_t> solo;
    uint32_t muted;
    uint32_t heard;
  };
  // With solo 0x03 and muted 0x02, voice 2 is in both lists and the mute wins: 0x03 & ~0x02 =
  // 0x01. Solo bits past the song's voices drop out, so 0xFF on four voices is 0x0F.
  for (const Case& c :
       {Case{8, std::nullopt, 0x00, 0xFF}, Case{8, std::nullopt, 0x81, 0x7E},
        Case{8, 0x03, 0x00, 0x03}, Case{8, 0x03, 0x02, 0x01}, Case{8, 0x03, 0x03, 0x00},
        Case{8, 0x00, 0x00, 0x00}, Case{4, std::nullopt, 0x00, 0x0F}, Case{4, 0x0F, 0x08, 0x07},
        Case{4, 0xFF, 0x00, 0x0F}}) {
    SCOPED_TRACE(testing::Message() << c.voices << " voices, muted " << c.muted);
    EXPECT_EQ(HeardVoices(c.voices, c.solo, c.muted), c.heard);
  }
}

TEST(HostVoices, StemsLieBesideTheOutputWithTheVoiceBeforeTheExtension) {
  struct Case {
    const char* output;
    const char* format;
    const char* voice;
    const char* stem;
  };
  for (const Case& c : {
           Case{"out/song.flac", "flac", "L1", "out/song.L1.flac"},
           Case{"d/ember_lane.tmc.wav", "wav", "R4", "d/ember_lane.tmc.R4.wav"},
           Case{"song.WAV", "wav", "L2", "song.L2.WAV"},        // the extension as written
           Case{"a.oga", "ogg", "3", "a.3.oga"},                // another name of the format
           Case{"mix.out", "flac", "L1", "mix.out.L1.flac"},    // no extension of a format
           Case{"x.wav", "flac", "1", "x.wav.1.flac"},          // another format's extension
           Case{"dir.v2/mix", "mp3", "2", "dir.v2/mix.2.mp3"},  // a dot in the folder's name
           Case{"/dev/fd/3", "opus", "R1", "/dev/fd/3.R1.opus"},
       }) {
    SCOPED_TRACE(c.output);
    // The format is dereferenced unchecked, so each row must use a name that FormatByName knows.
    EXPECT_EQ(StemPath(c.output, *FormatByName(c.format), c.voice), c.stem);
  }
}

TEST(HostVoices, PlayKeysOneToEightToggleTheSongsVoices) {
  struct Case {
    int byte;
    Key key;
    // Counted from 0, so key 1 is voice 0; -1 for a key that toggles no voice.
    int voice;
  };
  for (const Case& c :
       {Case{'1', Key::kVoice1, 0}, Case{'4', Key::kVoice4, 3}, Case{'5', Key::kVoice5, 4},
        Case{'8', Key::kVoice8, 7}, Case{'9', Key::kNone, -1}, Case{'0', Key::kNone, -1},
        Case{' ', Key::kPause, -1}, Case{'n', Key::kNext, -1}, Case{'N', Key::kNext, -1},
        Case{'q', Key::kQuit, -1}, Case{'Q', Key::kQuit, -1}, Case{'x', Key::kNone, -1},
        Case{-1, Key::kNone, -1}}) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(KeyOfByte(c.byte), c.key);
    EXPECT_EQ(VoiceOfKey(c.key), c.voice);
  }
  // No byte in the table gives the seek keys, so VoiceOfKey is asked about them directly.
  for (Key key : {Key::kSeekBack, Key::kSeekForward}) EXPECT_EQ(VoiceOfKey(key), -1);

  struct Toggle {
    uint32_t heard;
    int voice;
    int voices;
    uint32_t after;
  };
  // A toggle flips one bit: 0xFF without bit 1 is 0xFD, and the same key again brings back 0xFF. A
  // voice of -1, or one past the song's last, leaves the mask as it was.
  for (const Toggle& t :
       {Toggle{0xFF, 1, 8, 0xFD}, Toggle{0xFD, 1, 8, 0xFF}, Toggle{0xFF, 7, 8, 0x7F},
        Toggle{0x0F, 3, 4, 0x07}, Toggle{0x0F, 4, 4, 0x0F},  // key 5 on an MPT song: no such voice
        Toggle{0x0F, -1, 4, 0x0F}}) {
    SCOPED_TRACE(t.voice);
    EXPECT_EQ(ToggledVoice(t.heard, t.voice, t.voices), t.after);
  }
}

TEST(HostVoices, TheStatusLineShowsAMutedVoiceAsDashes) {
  struct Case {
    uint32_t heard;
    const std::vector<std::string>* song;
    const char* line;
  };
  // 0xFB lacks bit 2, so L3 is dashed. The dashes are as wide as the name they replace, two for L3
  // and one for 1, so the line keeps its length as voices go on and off.
  for (const Case& c :
       {Case{0xFF, &kTmc, "L1 L2 L3 L4 R1 R2 R3 R4"}, Case{0xFB, &kTmc, "L1 L2 -- L4 R1 R2 R3 R4"},
        Case{0x00, &kTmc, "-- -- -- -- -- -- -- --"}, Case{0x0F, &kMpt, "1 2 3 4"},
        Case{0x0A, &kMpt, "- 2 - 4"}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HeardVoiceList(c.heard, *c.song), c.line);
  }
  // Without a mask, the list reads the same as the status line with every voice heard.
  EXPECT_EQ(VoiceNameList(kTmc), "L1 L2 L3 L4 R1 R2 R3 R4");
  EXPECT_EQ(VoiceNameList(kMpt), "1 2 3 4");
}

}  // namespace
