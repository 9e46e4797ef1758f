// wav_data IN.wav: writes the payload of the WAV file's data chunk to standard output, so
// that the tests compare PCM alone, whatever other chunks (tags) a writer adds.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint32_t Le32(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wav_data IN.wav > PCM\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    std::fprintf(stderr, "wav_data: %s is not a WAV file\n", argv[1]);
    return 1;
  }
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint32_t size = Le32(file.data() + at + 4);
    if (std::memcmp(file.data() + at, "data", 4) == 0) {
      const size_t available = file.size() - (at + 8);
      const size_t bytes = size < available ? size : available;
      return std::fwrite(file.data() + at + 8, 1, bytes, stdout) == bytes ? 0 : 1;
    }
    at += 8 + size + (size & 1);
  }
  std::fprintf(stderr, "wav_data: %s has no data chunk\n", argv[1]);
  return 1;
}
