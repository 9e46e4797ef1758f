// Shared helpers of the tests: where the golden and hostile songs are, reading their files,
// and rendering a song through the render loop as playback does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::string SharedDir();   // the folder beside the checkout with golden/ and hostile/
std::string GoldenDir();   // SharedDir() + "/golden"
std::string HostileDir();  // SharedDir() + "/hostile"

std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A temporary file that removes itself; name() ends in the given extension (".tmc", ...).
class TempSong {
 public:
  TempSong(const std::vector<uint8_t>& bytes, const std::string& extension);
  ~TempSong();
  TempSong(const TempSong&) = delete;
  TempSong& operator=(const TempSong&) = delete;
  const std::string& name() const { return path_; }

 private:
  std::string path_;
};

struct Wav {
  int channels = 0;
  int sample_rate = 0;
  std::vector<int16_t> samples;  // interleaved
};
// Reads a 16-bit PCM WAV file; fails the current test on anything else.
Wav ReadWav(const std::string& path);

// Opens the song as a library song (libkelmar, with a fresh generator of its own), optionally
// seeks as the decode thread does
// (rounded down to whole seconds), and renders blocks until max_frames frames are gathered or
// the song ends. Returns interleaved samples; empty when the song failed to open. The song is
// closed afterwards.
std::vector<int16_t> RenderSong(const std::string& path, int max_frames, int32_t seek_ms = -1);
