// The browser's stems are checked against this native program over the C library: a song
// rendered in one pass of kelmar_render_voices with the voices heard given in HEARD (a number,
// bit v for voice v; all by default), cut at its length as `kelmar render` cuts it, written as
// OUT_PREFIX.wav (what is heard) and OUT_PREFIX.NAME.wav for each voice alone (mono), plain
// 16-bit 44100 Hz WAV files.
// Usage: stems_reference SONG OUT_PREFIX [HEARD]
#include <kelmar.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A little-endian WAV file being written: its header's sizes are filled in at Close.
class WavWriter {
 public:
  WavWriter(const std::string& path, int channels) : path_(path), channels_(channels) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ != nullptr) WriteHeader();
  }
  ~WavWriter() {
    if (file_ != nullptr) std::fclose(file_);
  }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Write(const int16_t* samples, size_t count) {
    if (file_ == nullptr) return false;
    for (size_t i = 0; i < count; ++i) Put16(static_cast<uint16_t>(samples[i]));
    data_bytes_ += static_cast<uint32_t>(2 * count);
    return file_ != nullptr && std::ferror(file_) == 0;
  }

  bool Close() {
    if (file_ == nullptr) return false;
    WriteHeader();
    const bool ok = std::ferror(file_) == 0;
    std::fclose(file_);
    file_ = nullptr;
    return ok;
  }

  const std::string& path() const { return path_; }

 private:
  void Put16(uint16_t value) {
    std::fputc(value & 0xff, file_);
    std::fputc(value >> 8, file_);
  }
  void Put32(uint32_t value) {
    Put16(static_cast<uint16_t>(value & 0xffff));
    Put16(static_cast<uint16_t>(value >> 16));
  }
  void WriteHeader() {
    std::fseek(file_, 0, SEEK_SET);
    std::fputs("RIFF", file_);
    Put32(36 + data_bytes_);
    std::fputs("WAVEfmt ", file_);
    Put32(16);
    Put16(1);  // PCM
    Put16(static_cast<uint16_t>(channels_));
    Put32(KELMAR_SAMPLE_RATE);
    Put32(static_cast<uint32_t>(KELMAR_SAMPLE_RATE * 2 * channels_));
    Put16(static_cast<uint16_t>(2 * channels_));
    Put16(16);
    std::fputs("data", file_);
    Put32(data_bytes_);
    std::fseek(file_, 0, SEEK_END);
  }

  std::string path_;
  int channels_;
  std::FILE* file_ = nullptr;
  uint32_t data_bytes_ = 0;
};

int Fail(const std::string& what) {
  std::fprintf(stderr, "stems_reference: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return Fail("usage: stems_reference SONG OUT_PREFIX [HEARD]");
  const std::string prefix = argv[2];
  kelmar_error error;
  std::unique_ptr<kelmar_song, void (*)(kelmar_song*)> song(kelmar_open_file(argv[1], &error),
                                                            kelmar_close);
  if (!song) return Fail(std::string(argv[1]) + ": " + error.text);
  kelmar_info info;
  kelmar_song_info(song.get(), &info);
  if (argc == 4)
    kelmar_set_voices(song.get(), static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)));

  constexpr size_t kFrames = 4096;
  std::vector<int16_t> mix(kFrames * static_cast<size_t>(info.channels));
  std::vector<std::vector<int16_t>> voices(static_cast<size_t>(info.voices),
                                           std::vector<int16_t>(kFrames));
  std::vector<int16_t*> voice_pointers;
  std::vector<std::unique_ptr<WavWriter>> files;
  files.push_back(std::make_unique<WavWriter>(prefix + ".wav", info.channels));
  for (int v = 0; v < info.voices; ++v) {
    voice_pointers.push_back(voices[static_cast<size_t>(v)].data());
    files.push_back(
        std::make_unique<WavWriter>(prefix + "." + kelmar_voice_name(song.get(), v) + ".wav", 1));
  }
  for (;;) {
    const size_t frames =
        kelmar_render_voices(song.get(), mix.data(), voice_pointers.data(), kFrames);
    if (frames == 0) break;
    bool ok = files[0]->Write(mix.data(), frames * static_cast<size_t>(info.channels));
    for (size_t v = 0; v < voices.size(); ++v)
      ok = files[v + 1]->Write(voices[v].data(), frames) && ok;
    if (!ok) return Fail("cannot write the files at " + prefix);
  }
  for (const auto& file : files) {
    if (!file->Close()) return Fail("cannot write " + file->path());
  }
  return 0;
}
