// Running kelmar as a user would, and reading what it wrote.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct HostRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, when one did
  std::string out, err;
};

struct HostRunSetup {
  std::string dir;                       // where it runs; empty: the current folder
  std::vector<std::string> environment;  // extra settings "NAME=value"
  std::string out_path;     // an existing path standard output is opened on; empty: captured
  int timeout_seconds = 0;  // past it the run is killed and the test fails; 0: no limit
};

// Runs kelmar with the arguments in the folder dir (empty: the current one), with extra
// environment settings "NAME=value".
HostRun RunKelmar(const std::vector<std::string>& arguments, const std::string& dir = "",
                  const std::vector<std::string>& environment = {});
HostRun RunKelmarWith(const HostRunSetup& setup, const std::vector<std::string>& arguments);

// kelmar running beside the test, for what is done to it while it runs; a run still going at
// the end is killed, with every process it started when it leads a process group of its own.
class BackgroundKelmar {
 public:
  explicit BackgroundKelmar(const std::vector<std::string>& arguments, bool own_group = false);
  ~BackgroundKelmar();
  BackgroundKelmar(const BackgroundKelmar&) = delete;
  BackgroundKelmar& operator=(const BackgroundKelmar&) = delete;
  pid_t pid() const { return pid_; }
  HostRun Wait();  // reaps it; standard output is not kept

 private:
  pid_t pid_ = -1;
  bool own_group_ = false;
  std::string err_path_;
};

// Polls the condition every 2 ms for up to seconds; whether it came true.
bool WaitUntil(const std::function<bool()>& condition, double seconds);

// A fresh folder that is removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Files() const;  // names, sorted, dotfiles included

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

// A file of any format as libsndfile decodes it, read to its end (a stream's header may not know
// its frames), in units of a 16-bit sample and unclipped: a lossy file's sound at the chip's
// rest level (-32768) decodes a little past full scale. Fails the test when it cannot be read.
struct DecodedSound {
  int channels = 0;
  int sample_rate = 0;
  int major_format = 0;  // libsndfile's SF_FORMAT_WAV, SF_FORMAT_FLAC, ...
  std::vector<double> samples;
  size_t frames() const {
    return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
  }
};
DecodedSound ReadDecodedSound(const std::string& path);

// A flat JSON object of strings, integers and arrays of strings, each value decoded to UTF-8
// text or digits; an array is kept as written, brackets included.
std::map<std::string, std::string> ParseFlatJson(const std::string& line);

// The songs bundled in examples/, or, while there are none, the golden songs.
std::vector<std::string> DemoSongs();
// The golden songs' bare names.
std::vector<std::string> GoldenSongNames();
