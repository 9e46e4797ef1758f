/*
 * Runs the kelmar program in a child process and turns its exit state, output, sound files and
 * JSON into values that tests can compare. Foreground and background runs share one fork-and-exec
 * step, and the child is reaped before its captured text is read. A background child belongs to
 * its object until Wait reaps it or the destructor kills it. A failed start, a time-out or an
 * unreadable sound is recorded as a test failure and a value still comes back, so the caller
 * carries on.
 */
#include "kelmar_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "golden.h"

extern char** environ;

namespace {

// Reads until read() returns 0 or an error; either way the text gathered so far is returned.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool IsSong(const std::string& name) {
  for (const char* extension : {".tmc", ".tm8", ".mpt"}) {
    const size_t length = std::char_traits<char>::length(extension);
    // The length test comes first because the subtraction would wrap for a shorter name. It also
    // rules out a bare ".tmc", and the comparison is case-sensitive.
    if (name.size() > length && name.compare(name.size() - length, length, extension) == 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> SongsIn(const std::string& dir) {
  std::vector<std::string> songs;
  std::error_code error;
  // With the error code a missing folder gives an empty list instead of an exception; DemoSongs
  // relies on that for its fallback.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && IsSong(name)) songs.push_back(name);
  }
  // Directory order is unspecified, so sorting keeps the order of the tests stable.
  std::sort(songs.begin(), songs.end());
  return songs;
}

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

}  // namespace

namespace {

// A file that cannot be opened reads as empty text, without a failure.
std::string ReadFileAt(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    text = ReadAll(fd);
    close(fd);
  }
  return text;
}

// Starts kelmar with standard output on out_path (opened as it is, or created when create_out)
// and standard error in err_path.
pid_t StartKelmar(const std::vector<std::string>& arguments, const HostRunSetup& setup,
                  const std::string& out_path, bool create_out, const std::string& err_path,
                  bool own_group) {
  // The parent leaves here with the child's pid, or with -1 when fork failed; all that follows
  // runs in the child.
  const pid_t child = fork();
  if (child != 0) return child;
  if (own_group) setpgid(0, 0);
  // The folder changes before the files are opened, so a relative out_path is taken from
  // setup.dir. _exit skips the exit handlers and buffered output copied from the test process.
  if (!setup.dir.empty() && chdir(setup.dir.c_str()) != 0) _exit(127);
  // An existing path is opened without creating or truncating it, which suits a pipe or a device.
  const int out = create_out ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                             : open(out_path.c_str(), O_WRONLY);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // A signal that dumps core leaves no core file in the test's folder.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // putenv keeps the pointer, not a copy; the strings in setup stay alive until execv passes the
  // environment on.
  for (const std::string& setting : setup.environment) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv = {const_cast<char*>(KELMAR_HOST_PATH)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // execv returns only on failure, so reaching the next line means that kelmar never started,
  // reported as 127.
  execv(KELMAR_HOST_PATH, argv.data());
  _exit(127);
}

// Exactly one field tells the story: an exit with 3 gives status 3 and signal 0, a death by
// SIGKILL gives status -1 and signal 9.
void TakeStatus(int status, HostRun& run) {
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

HostRun RunKelmar(const std::vector<std::string>& arguments, const std::string& dir,
                  const std::vector<std::string>& environment) {
  HostRunSetup setup;
  setup.dir = dir;
  setup.environment = environment;
  return RunKelmarWith(setup, arguments);
}

HostRun RunKelmarWith(const HostRunSetup& setup, const std::vector<std::string>& arguments) {
  // Output goes to files, so that a large output cannot block the child on a full pipe.
  TempDir capture;
  // With an out_path from the caller, run.out stays empty and the output is left where the caller
  // sent it.
  const bool captured = setup.out_path.empty();
  const std::string out_path = captured ? capture / "out" : setup.out_path;
  const std::string err_path = capture / "err";
  const pid_t child = StartKelmar(arguments, setup, out_path, captured, err_path, false);
  HostRun run;
  if (child < 0) {
    ADD_FAILURE() << "cannot run kelmar";
    return run;
  }
  int status = 0;
  // Without a timeout waitpid blocks, so the condition holds on its first call and 1e9 is never
  // waited out. With one, WNOHANG returns 0 while the child runs and WaitUntil keeps polling.
  const bool ended = WaitUntil(
      [&] { return waitpid(child, &status, setup.timeout_seconds > 0 ? WNOHANG : 0) == child; },
      setup.timeout_seconds > 0 ? setup.timeout_seconds : 1e9);
  if (!ended) {
    kill(child, SIGKILL);
    // The killed child is still reaped, so no zombie remains and status is set before TakeStatus
    // reads it.
    waitpid(child, &status, 0);
    ADD_FAILURE() << "kelmar did not end within " << setup.timeout_seconds << " s";
  }
  TakeStatus(status, run);
  if (captured) run.out = ReadFileAt(out_path);
  run.err = ReadFileAt(err_path);
  return run;
}

BackgroundKelmar::BackgroundKelmar(const std::vector<std::string>& arguments, bool own_group)
    : own_group_(own_group) {
  // mkstemp fills in the X's in place and creates the file, which reserves the name; the child
  // opens it again by path.
  char pattern[] = "/tmp/kelmar_host_err_XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  err_path_ = pattern;
  pid_ = StartKelmar(arguments, {}, "/dev/null", false, err_path_, own_group);
  if (pid_ < 0) ADD_FAILURE() << "cannot run kelmar";
  // The group exists once the child has made it; a kill of the group before that finds none.
  if (own_group && pid_ > 0) setpgid(pid_, pid_);
}

BackgroundKelmar::~BackgroundKelmar() {
  if (pid_ > 0) {
    // A negative pid signals the whole process group, so processes kelmar started in it end as
    // well.
    kill(own_group_ ? -pid_ : pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(err_path_.c_str());
}

HostRun BackgroundKelmar::Wait() {
  HostRun run;
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) TakeStatus(status, run);
  // Once reaped, the pid may be reused by the system; clearing it keeps the destructor from
  // killing a stranger.
  pid_ = -1;
  run.err = ReadFileAt(err_path_);
  return run;
}

// The condition is tested before the deadline, so it is tried at least once even with 0 seconds.
bool WaitUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(2000);
  }
}

TempDir::TempDir() {
  char pattern[] = "/tmp/kelmar_host_test_XXXXXX";
  if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  // A destructor must not throw, so a failed removal is ignored.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The file opened for reading, its layout taken into `sound`; null, with a failure, when
// libsndfile cannot read it.
template <typename AnySound>
SNDFILE* OpenSound(const std::string& path, SF_INFO& info, AnySound& sound) {
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    // No handle exists after a failed open, and libsndfile then reports the error through a null
    // one.
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return nullptr;
  }
  sound.channels = info.channels;
  sound.sample_rate = info.samplerate;
  sound.major_format = info.format & SF_FORMAT_TYPEMASK;
  return file;
}

}  // namespace

Sound ReadSound(const std::string& path) {
  Sound sound;
  // libsndfile expects the format field to be zero when a file is opened for reading.
  SF_INFO info{};
  SNDFILE* file = OpenSound(path, info, sound);
  if (file == nullptr) return sound;
  // Only 16-bit PCM reads back without conversion, which the exact comparison of samples depends
  // on.
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << path;
  // Frames count one sample per channel, so 1000 stereo frames need 2000 interleaved values.
  sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_short(file, sound.samples.data(), info.frames), info.frames);
  sf_close(file);
  return sound;
}

DecodedSound ReadDecodedSound(const std::string& path) {
  DecodedSound sound;
  SF_INFO info{};
  SNDFILE* file = OpenSound(path, info, sound);
  if (file == nullptr) return sound;
  std::vector<double> block(static_cast<size_t>(4096 * info.channels));
  // Reads to the end of decoding, so the count comes from what was decoded and not from the frame
  // count in info.
  for (sf_count_t got; (got = sf_readf_double(file, block.data(), 4096)) > 0;) {
    for (sf_count_t i = 0; i < got * info.channels; ++i) {
      // libsndfile scales doubles to the range from -1 to 1; this brings them to 16-bit units, 0.5
      // becoming 16384.
      sound.samples.push_back(block[static_cast<size_t>(i)] * 32768);
    }
  }
  sf_close(file);
  return sound;
}

// Strings are unescaped, while numbers, literals and arrays stay as written: {"a":1,"b":["x"]}
// gives 1 for a and ["x"] for b. A repeated key keeps its last value.
std::map<std::string, std::string> ParseFlatJson(const std::string& line) {
  std::map<std::string, std::string> values;
  size_t at = 0;
  auto skip_space = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\n')) ++at;
  };
  // Expects to stand on the opening quote and leaves the position just after the closing one.
  auto read_string = [&]() -> std::string {
    std::string text;
    ++at;  // the opening quote
    while (at < line.size() && line[at] != '"') {
      if (line[at] != '\\') {
        text += line[at++];
        continue;
      }
      const char escape = line[++at];
      ++at;
      switch (escape) {
        case 'u':
          AppendUtf8(text, static_cast<unsigned>(std::stoul(line.substr(at, 4), nullptr, 16)));
          at += 4;
          break;
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        case 'r':
          text += '\r';
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        default:
          // A quote, a backslash or a slash stands for itself.
          text += escape;
          break;
      }
    }
    ++at;  // the closing quote
    return text;
  };
  skip_space();
  if (at >= line.size() || line[at] != '{') {
    ADD_FAILURE() << "not a JSON object: " << line;
    return values;
  }
  ++at;
  for (;;) {
    skip_space();
    if (at >= line.size() || line[at] == '}') break;
    if (line[at] != '"') {
      ADD_FAILURE() << "bad JSON at " << at << ": " << line;
      break;
    }
    const std::string key = read_string();
    skip_space();
    ++at;  // the colon
    skip_space();
    if (line[at] == '"') {
      values[key] = read_string();
    } else if (line[at] == '[') {  // an array of strings without brackets in them, as written
      const size_t end = line.find(']', at);
      values[key] = line.substr(at, end + 1 - at);
      at = end + 1;
    } else {
      // A bare value runs up to the comma or brace, which is left for the loop to handle.
      const size_t end = line.find_first_of(",}", at);
      values[key] = line.substr(at, end - at);
      at = end;
    }
    skip_space();
    if (at < line.size() && line[at] == ',') ++at;
  }
  return values;
}

std::vector<std::string> DemoSongs() {
  std::vector<std::string> songs;
  for (const std::string& name : SongsIn(KELMAR_EXAMPLES_DIR)) {
    songs.push_back(std::string(KELMAR_EXAMPLES_DIR) + "/" + name);
  }
  // Without example songs two from the golden folder stand in, so the list is never empty.
  if (songs.empty()) {
    for (const char* name : {"tmc_1005_full.tmc", "mpt_1001_full.mpt"}) {
      songs.push_back(GoldenDir() + "/" + name);
    }
  }
  return songs;
}

// Gives bare file names, unlike DemoSongs, whose entries include the folder.
std::vector<std::string> GoldenSongNames() {
  return SongsIn(GoldenDir());
}
