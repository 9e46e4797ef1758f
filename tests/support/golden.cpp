/*
 * Locates the shared test songs, moves whole files in and out of memory, decodes reference WAV
 * files and renders songs through the library, so that tests can compare sound sample by sample.
 * The WAV reader builds on the byte reader, and temporary songs are written by the same helper
 * that tests can call directly. A file that can't be opened fails the running test, but the
 * readers still return, so the caller goes on with empty data.
 */
#include "golden.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kelmar.h"

std::string SharedDir() {
  if (const char* dir = std::getenv("KELMAR_SHARED_DIR")) return dir;
  return KELMAR_SHARED_DIR_DEFAULT;
}
std::string GoldenDir() {
  return SharedDir() + "/golden";
}
std::string HostileDir() {
  return SharedDir() + "/hostile";
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so fit
  // only void functions.
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

TempSong::TempSong(const std::vector<uint8_t>& bytes, const std::string& extension) {
  // mkstemp wants the X's at the end of its pattern, so the extension can't be part of it; the
  // file it makes serves only to obtain a name and is removed before the song is written under the
  // longer one.
  char pattern[] = "/tmp/kelmar_test_XXXXXX";
  const int fd = mkstemp(pattern);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  std::remove(pattern);
  path_ = std::string(pattern) + extension;
  WriteFileBytes(path_, bytes);
}

TempSong::~TempSong() {
  std::remove(path_.c_str());
}

namespace {
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to unsigned first: a byte promotes to int, and 0x80 or more shifted
  // left by 24 would not fit one.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
}  // namespace

Wav ReadWav(const std::string& path) {
  Wav wav;
  const std::vector<uint8_t> b = ReadFileBytes(path);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(&b[8], "WAVE", 4) != 0) {
    ADD_FAILURE() << path << " is not a WAV file";
    return wav;
  }
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = Le32(b, at + 4);
    const size_t body = at + 8;
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && body + 16 <= b.size()) {
      EXPECT_EQ(Le16(b, body), 1) << "not PCM";
      wav.channels = Le16(b, body + 2);
      wav.sample_rate = static_cast<int>(Le32(b, body + 4));
      EXPECT_EQ(Le16(b, body + 14), 16) << "not 16-bit";
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      // A chunk size larger than what remains is cut to the end of the file, and an odd last byte
      // is dropped, since a sample needs two.
      const size_t end = std::min(b.size(), body + size);
      for (size_t i = body; i + 1 < end; i += 2)
        wav.samples.push_back(static_cast<int16_t>(Le16(b, i)));
      break;
    }
    // Chunks are padded to an even length that their size leaves out: a 5-byte chunk with its body
    // at 20 puts the next header at 26.
    at = body + size + (size & 1);
  }
  return wav;
}

std::vector<int16_t> RenderSong(const std::string& path, int max_frames, int32_t seek_ms) {
  std::vector<int16_t> out;
  kelmar_song* song = kelmar_open_file(path.c_str(), nullptr);
  if (song == nullptr) return out;
  kelmar_info info;
  kelmar_song_info(song, &info);
  kelmar_set_limit(song, KELMAR_LIMIT_NONE);  // the test's frames, or the song's own end
  // 2500 becomes 2500 - 500 = 2000; the default of -1 skips the seek.
  if (seek_ms >= 0) kelmar_seek_ms(song, seek_ms - seek_ms % 1000);  // the decode thread's
  out.resize(static_cast<size_t>(max_frames) * static_cast<size_t>(info.channels));
  size_t frames = 0;
  while (frames < static_cast<size_t>(max_frames)) {
    // One call may give fewer frames than asked for, so each continues behind the last, offset by
    // frames times channels; 0 means that the song has ended.
    const size_t got = kelmar_render(song, out.data() + frames * static_cast<size_t>(info.channels),
                                     static_cast<size_t>(max_frames) - frames);
    if (got == 0) break;
    frames += got;
  }
  out.resize(frames * static_cast<size_t>(info.channels));
  kelmar_close(song);
  return out;
}
