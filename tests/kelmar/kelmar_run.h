// Running kelmar as a user would, and reading what it wrote.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct HostRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out, err;
};

// Runs kelmar with the arguments in the folder dir (empty: the current one), with extra
// environment settings "NAME=value".
HostRun RunKelmar(const std::vector<std::string>& arguments, const std::string& dir = "",
                  const std::vector<std::string>& environment = {});

// A fresh folder that is removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Files() const;  // names, sorted

 private:
  std::string path_;
};

struct Sound {
  int channels = 0;
  int sample_rate = 0;
  int major_format = 0;  // libsndfile's SF_FORMAT_WAV, SF_FORMAT_FLAC, ...
  std::vector<int16_t> samples;
};
// Any file libsndfile reads; fails the test when it cannot.
Sound ReadSound(const std::string& path);

// A flat JSON object of strings and integers, each value decoded to UTF-8 text or digits.
std::map<std::string, std::string> ParseFlatJson(const std::string& line);

// The songs bundled in examples/, or, while there are none, the golden songs.
std::vector<std::string> DemoSongs();
// The golden songs' bare names.
std::vector<std::string> GoldenSongNames();
