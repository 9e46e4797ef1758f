#include "golden.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine.h"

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
      const size_t end = std::min(b.size(), body + size);
      for (size_t i = body; i + 1 < end; i += 2)
        wav.samples.push_back(static_cast<int16_t>(Le16(b, i)));
      break;
    }
    at = body + size + (size & 1);
  }
  return wav;
}

std::vector<int16_t> RenderSong(const std::string& path, int max_frames, int32_t seek_ms) {
  std::vector<int16_t> out;
  Song song(RandomKind::kFresh);
  if (engine_Open(song, path.c_str()) != EngineOpenResult::kOpened) return out;
  if (seek_ms >= 0) engine_SeekMs(song, seek_ms);
  const size_t wanted = static_cast<size_t>(max_frames) * song.EmulatedPokeys;
  uint8_t block[kMaxBlockBytes];
  while (out.size() < wanted) {
    const int bytes = engine_NextBlock(song, block);
    if (bytes == 0) break;
    const size_t samples = static_cast<size_t>(bytes) / 2;
    const size_t take = std::min(samples, wanted - out.size());
    const size_t old = out.size();
    out.resize(old + take);
    std::memcpy(out.data() + old, block, take * 2);
  }
  return out;
}
