// libkelmar's songs against the golden output: info, the sound from the start and after exact
// seeks, the typed errors, the render limit and songs opened from memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "golden.h"
#include "kelmar.h"

namespace {

// Renders songs through the library's public calls and compares the samples with recorded WAV
// files, or with a second render that must match. Render is the shared path: it asks for the sound
// piece by piece and returns only what was delivered, so the size of its result also tells where a
// song stopped. Rendering moves a song on, so tests that need a fresh start open it again or seek
// back, and limits and seeks are set before the render they are meant to shape. Each test closes
// the songs it opened once it is done with them.
constexpr size_t kGoldenFrames = 6 * KELMAR_SAMPLE_RATE;
constexpr size_t kSeekGoldenFrames = 3 * KELMAR_SAMPLE_RATE;

const char* const kGoldenSongs[] = {
    "mpt_1001_full.mpt", "mpt_1002_tones.mpt", "mpt_1003_joins.mpt", "mpt_1004_fast.mpt",
    "mpt_1005_full.mpt", "mpt_1006_tones.mpt", "mpt_1007_joins.mpt", "mpt_1008_fast.mpt",
    "tmc_1001_full.tmc", "tmc_1002_tones.tmc", "tmc_1003_joins.tm8", "tmc_1004_fast.tmc",
    "tmc_1005_full.tmc", "tmc_1006_tones.tmc", "tmc_1007_joins.tmc", "tmc_1008_fast.tmc",
};

// Renders up to `frames` frames in pieces of `piece` frames, as a caller with a small buffer
// would.
std::vector<int16_t> Render(kelmar_song* song, size_t frames, size_t piece = 1000) {
  kelmar_info info;
  EXPECT_EQ(kelmar_song_info(song, &info), 0);
  // The library counts in frames while the buffer holds samples, one for each channel of a frame,
  // so sizes and offsets are multiplied by the channels here and below.
  std::vector<int16_t> out(frames * static_cast<size_t>(info.channels));
  size_t done = 0;
  while (done < frames) {
    // The last piece is cut to what is left: 1000 frames in pieces of 577 are asked for as 577 and
    // then 423.
    const size_t want = std::min(piece, frames - done);
    const size_t got = kelmar_render(song, out.data() + done * info.channels, want);
    EXPECT_LE(got, want);
    // Zero frames mean the song has ended or reached its limit. Without this break the loop would
    // never finish, as done would stop growing.
    if (got == 0) break;
    done += got;
  }
  // Drops the part that was never filled, so that callers can compare whole vectors and read the
  // frame count from the size.
  out.resize(done * static_cast<size_t>(info.channels));
  return out;
}

// Moves the process into the golden folder for as long as the object lives. The destructor goes
// back even when a failed ASSERT leaves the test early, so later tests find the working directory
// they expect.
struct GoldenFolder {
  GoldenFolder() {
    EXPECT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    EXPECT_EQ(chdir(GoldenDir().c_str()), 0);
  }
  ~GoldenFolder() { EXPECT_EQ(chdir(old_dir), 0); }
  char old_dir[4096];
};

class GoldenSong : public testing::TestWithParam<const char*> {};

TEST_P(GoldenSong, InfoAndSoundMatchTheGoldenOutput) {
  // MPT titles are the path as opened: the golden info has the bare name.
  GoldenFolder folder;
  const std::string name = GetParam();
  kelmar_error error;
  kelmar_song* song = kelmar_open_file(name.c_str(), &error);
  ASSERT_NE(song, nullptr) << error.text;
  EXPECT_EQ(error.status, KELMAR_OK);
  kelmar_info info;
  ASSERT_EQ(kelmar_song_info(song, &info), 0);
  const std::string json = ReadFileText(name + ".info.json");
  // The JSON is searched as text, not parsed. The comma after the number makes the match exact: a
  // length of 1234 would otherwise be found inside 12345. The closing quote does the same for the
  // format.
  EXPECT_NE(json.find("\"length_ms\": " + std::to_string(info.length_ms) + ","), std::string::npos);
  EXPECT_NE(json.find("\"fpj\": " + std::to_string(info.calls_per_frame) + ","), std::string::npos);
  EXPECT_NE(json.find("\"chips\": " + std::to_string(info.chips) + ","), std::string::npos);
  EXPECT_NE(json.find("\"format\": \"" + std::string(info.format) + "\""), std::string::npos);
  // Each chip is one output channel and has four voices.
  EXPECT_EQ(info.channels, info.chips);
  EXPECT_EQ(info.voices, 4 * info.chips);

  // Under the default limit an endless song shorter than the recording would stop at its length
  // and give too few samples.
  kelmar_set_limit(song, KELMAR_LIMIT_NONE);
  const Wav golden = ReadWav(name + ".wav");
  EXPECT_EQ(Render(song, kGoldenFrames, 577), golden.samples);

  kelmar_close(song);

  // A seek before the first block to a whole second is the decode thread's; one between seconds
  // drops the frames up to the exact frame.
  const Wav seek_golden = ReadWav(name + ".seek2500.wav");
  song = kelmar_open_file(name.c_str(), nullptr);
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(kelmar_seek_ms(song, 2000), 0);
  EXPECT_EQ(kelmar_position(song), 2 * KELMAR_SAMPLE_RATE);
  EXPECT_EQ(Render(song, kSeekGoldenFrames), seek_golden.samples);
  kelmar_close(song);
  song = kelmar_open_file(name.c_str(), nullptr);
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(kelmar_seek_ms(song, 2500), 0);
  // The position is reported as the whole second below the target, although the first frame handed
  // out is the one at 2.5 s.
  EXPECT_EQ(kelmar_position(song), 2 * KELMAR_SAMPLE_RATE);
  // Half a second in samples, with all channels counted, since the WAV samples are interleaved.
  // What remains of the three seconds is 2.5 s, the length rendered below.
  const size_t dropped = KELMAR_SAMPLE_RATE / 2 * static_cast<size_t>(info.channels);
  const std::vector<int16_t> tail(seek_golden.samples.begin() + static_cast<ptrdiff_t>(dropped),
                                  seek_golden.samples.end());
  EXPECT_EQ(Render(song, kSeekGoldenFrames - KELMAR_SAMPLE_RATE / 2), tail);
  kelmar_close(song);
}

INSTANTIATE_TEST_SUITE_P(Library, GoldenSong, testing::ValuesIn(kGoldenSongs),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });

TEST(LibrarySong, MemoryAndFileGiveTheSameSong) {
  for (const char* name : {"tmc_1001_full.tmc", "mpt_1001_full.mpt"}) {
    const std::string path = GoldenDir() + "/" + name;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    kelmar_song* from_file = kelmar_open_file(path.c_str(), nullptr);
    // The name passed with the bytes is the file's full path, because an MPT song takes its title
    // from it and the titles are compared below.
    kelmar_song* from_memory =
        kelmar_open_memory(bytes.data(), bytes.size(), path.c_str(), nullptr);
    ASSERT_NE(from_file, nullptr) << name;
    ASSERT_NE(from_memory, nullptr) << name;
    kelmar_info file_info;
    kelmar_info memory_info;
    kelmar_song_info(from_file, &file_info);
    kelmar_song_info(from_memory, &memory_info);
    EXPECT_STREQ(file_info.title, memory_info.title);
    EXPECT_EQ(file_info.length_ms, memory_info.length_ms);
    EXPECT_EQ(Render(from_file, 100000), Render(from_memory, 100000)) << name;
    kelmar_close(from_file);
    kelmar_close(from_memory);
  }
}

struct ErrorCase {
  std::string path;
  kelmar_status status;
  const char* text;
};

TEST(LibrarySong, OpenFailuresAreTyped) {
  const std::string hostile = HostileDir() + "/";
  const ErrorCase cases[] = {
      {GoldenDir() + "/tmc_1001_full.tmc.info.json", KELMAR_ERROR_UNKNOWN_EXTENSION,
       "unrecognised extension"},
      {GoldenDir() + "/no_such_song.tmc", KELMAR_ERROR_UNREADABLE, "no such file"},
      {GoldenDir(), KELMAR_ERROR_UNREADABLE, "not a regular file"},
      {hostile + "bad_signature.tmc", KELMAR_ERROR_NOT_A_SONG, "not a TMC song"},
      {hostile + "empty_file.mpt", KELMAR_ERROR_NOT_A_SONG, "not an MPT song"},
  };
  for (const ErrorCase& c : cases) {
    kelmar_error error;
    EXPECT_EQ(kelmar_open_file(c.path.c_str(), &error), nullptr) << c.path;
    EXPECT_EQ(error.status, c.status) << c.path;
    EXPECT_STREQ(error.text, c.text) << c.path;
    // The general text for a status only has to exist; the exact wording is checked on the error
    // record above.
    EXPECT_STRNE(kelmar_error_text(c.status), "") << c.path;
  }
  kelmar_error error;
  EXPECT_EQ(kelmar_open_memory(nullptr, 10, "a.tmc", &error), nullptr);
  EXPECT_EQ(error.status, KELMAR_ERROR_INVALID_ARGUMENT);
  const uint8_t byte = 0;
  // The size claims far more than the single byte behind the pointer, so it has to be refused
  // before the data is read.
  EXPECT_EQ(kelmar_open_memory(&byte, KELMAR_MAX_SONG_BYTES + 1, "a.tmc", &error), nullptr);
  EXPECT_EQ(error.status, KELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(kelmar_open_file(nullptr, nullptr), nullptr);  // no error record is fine too
  kelmar_close(nullptr);
}

TEST(LibrarySong, AnEndlessSongStopsAtItsLengthUnlessToldOtherwise) {
  const std::string path = HostileDir() + "/mpt_no_end_marker.mpt";
  kelmar_song* song = kelmar_open_file(path.c_str(), nullptr);
  ASSERT_NE(song, nullptr);
  kelmar_info info;
  kelmar_song_info(song, &info);
  EXPECT_EQ(info.ends, 0);
  // Widened first and divided last: 1500 ms give one and a half seconds of frames, where dividing
  // first would lose the half.
  const size_t length_frames = static_cast<size_t>(info.length_ms) * KELMAR_SAMPLE_RATE / 1000;
  // Asks for 50000 frames more than the length, so that the limit and not the request ends the
  // render. The size counts samples and equals the frames only because this song has one channel.
  EXPECT_EQ(Render(song, length_frames + 50000).size(), length_frames);
  EXPECT_EQ(kelmar_render(song, nullptr, 0), 0u);
  ASSERT_EQ(kelmar_set_limit(song, KELMAR_LIMIT_NONE), 0);
  // Lifting the limit lets the stopped song go on from where it was, without a seek or a new open.
  EXPECT_EQ(Render(song, 1000).size(), 1000u);
  ASSERT_EQ(kelmar_set_limit(song, 123), 0);
  EXPECT_EQ(kelmar_render(song, nullptr, 0), 0u);
  // The limit counts from the start of the song, not from where it stands. The song is already
  // past frame 123, so it has to go back before exactly 123 frames can come out.
  ASSERT_EQ(kelmar_seek_ms(song, 0), 0);
  EXPECT_EQ(Render(song, 1000).size(), 123u);
  EXPECT_EQ(kelmar_set_limit(song, -3), -1);
  kelmar_close(song);

  // A song that ends is never cut at its length.
  kelmar_song* ending = kelmar_open_file((GoldenDir() + "/tmc_1008_fast.tmc").c_str(), nullptr);
  ASSERT_NE(ending, nullptr);
  kelmar_song_info(ending, &info);
  EXPECT_EQ(info.ends, 1);
  // Halved because each frame holds two samples. The 100 seconds are only an upper bound for the
  // request.
  const size_t frames = Render(ending, 100 * KELMAR_SAMPLE_RATE, 4096).size() / 2;
  EXPECT_EQ(kelmar_render(ending, nullptr, 0), 0u);
  kelmar_close(ending);
  ending = kelmar_open_file((GoldenDir() + "/tmc_1008_fast.tmc").c_str(), nullptr);
  kelmar_set_limit(ending, KELMAR_LIMIT_NONE);
  // The same count with the limit lifted shows that the default limit had cut nothing off.
  EXPECT_EQ(Render(ending, 100 * KELMAR_SAMPLE_RATE, 4096).size() / 2, frames);
  kelmar_close(ending);
}

TEST(LibrarySong, TitlesComeAsStoredAndAsUtf8) {
  const std::vector<uint8_t> bytes = ReadFileBytes(GoldenDir() + "/tmc_1001_full.tmc");
  std::vector<uint8_t> latin1 = bytes;
  latin1[6] = 0xE9;  // é in Latin-1, the first byte of the stored name
  kelmar_song* song = kelmar_open_memory(latin1.data(), latin1.size(), "x.tmc", nullptr);
  ASSERT_NE(song, nullptr);
  kelmar_info info;
  kelmar_song_info(song, &info);
  // Plain char may be signed, in which case 0xE9 would read as -23 and not equal 233; the cast
  // compares the byte itself.
  EXPECT_EQ(static_cast<uint8_t>(info.title[0]), 0xE9);
  // The one Latin-1 byte becomes two in UTF-8, so only these two are compared and the rest of the
  // name is left out.
  EXPECT_EQ(std::string(info.title_utf8).substr(0, 2), "\xC3\xA9");
  kelmar_close(song);

  const std::vector<uint8_t> mpt = ReadFileBytes(GoldenDir() + "/mpt_1001_full.mpt");
  song = kelmar_open_memory(mpt.data(), mpt.size(), "caf\xC3\xA9.mpt", nullptr);
  ASSERT_NE(song, nullptr);
  kelmar_song_info(song, &info);
  EXPECT_STREQ(info.title, "caf\xC3\xA9.mpt");
  // A name that is already UTF-8 has to pass through unchanged. Taken for Latin-1, its bytes C3 A9
  // would come out as C3 83 C2 A9.
  EXPECT_STREQ(info.title_utf8, "caf\xC3\xA9.mpt");
  kelmar_close(song);
}

TEST(LibrarySong, RegistersFollowThePlayerCalls) {
  kelmar_song* song = kelmar_open_file((GoldenDir() + "/tmc_1002_tones.tmc").c_str(), nullptr);
  ASSERT_NE(song, nullptr);
  kelmar_registers before;
  ASSERT_EQ(kelmar_song_registers(song, &before), 0);
  EXPECT_EQ(before.chips, 2);
  // The samples are not needed; rendering is what makes the player run and write new register
  // values.
  Render(song, KELMAR_SAMPLE_RATE);
  kelmar_registers after;
  ASSERT_EQ(kelmar_song_registers(song, &after), 0);
  bool changed = false;
  // Eight channels are the two chips checked above with four each. One changed frequency is
  // enough, as a tune may well hold some channels still.
  for (int c = 0; c < 8; ++c) changed |= before.audf[c] != after.audf[c];
  EXPECT_TRUE(changed);
  EXPECT_EQ(kelmar_song_registers(nullptr, &after), -1);
  kelmar_close(song);
}

TEST(LibraryVersion, MatchesTheHeader) {
  // The macros come from the header this test was compiled with and the functions from the linked
  // library, so a mismatched pair fails here.
  EXPECT_STREQ(kelmar_version(), KELMAR_VERSION_STRING);
  EXPECT_EQ(kelmar_version_number(), KELMAR_VERSION_NUMBER);
}

}  // namespace
