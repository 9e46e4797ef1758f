// The engine process, seen from the element: a child started by posix_spawn (never a bare
// fork, whose copy of the player's random state would not start fresh) and a stream socket.
#include "engine_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "engine.h"
#include "engine_protocol.h"

// Runs the engine as a child process and speaks the element's half of the protocol with it. A
// start spawns the child on one end of a socket pair and reads the open answer; a block or seek
// request then writes five bytes and reads its answer to the last byte before the next may go out.
// The pid and socket in the caller's EngineProcess are the connection's whole state. A request
// that fails may leave part of an answer unread, so the engine must then be stopped or started
// anew, not asked again.
extern char** environ;

namespace {

// Opening a song runs its length dry run; a block is a few milliseconds of work. Anything far
// beyond these is an engine caught in a loop.
constexpr int kOpenTimeoutMs = 30000;
constexpr int kAnswerTimeoutMs = 20000;
// How long EngineProcessStop lets the child end by itself before it kills it.
constexpr int kExitWaitMs = 2000;

// The monotonic clock does not jump when the system time is set, which would stretch or cut short
// the deadlines built on it.
int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Receive(EngineProcess& engine, void* data, size_t size, int timeout_ms, std::string& error) {
  auto* bytes = static_cast<uint8_t*>(data);
  // The deadline is fixed once for the whole read, so an engine that trickles out single bytes
  // cannot extend it. It covers one value, not one answer: each Get starts its own.
  const int64_t deadline = NowMs() + timeout_ms;
  while (size > 0) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      error = "the engine process did not answer in time";
      return false;
    }
    pollfd ready{engine.socket, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) {
      error = "cannot wait for the engine process";
      return false;
    }
    // A timeout of poll goes back to the check at the top, which reports it once the deadline has
    // passed.
    if (polled == 0) continue;
    const ssize_t got = recv(engine.socket, bytes, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // 0 is the end of the stream: the child has closed its end, normally by exiting.
    if (got <= 0) {
      error = "the engine process ended unexpectedly";
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

template <typename T>
bool Get(EngineProcess& engine, T& value, int timeout_ms, std::string& error) {
  return Receive(engine, &value, sizeof value, timeout_ms, error);
}

// MSG_NOSIGNAL: an engine that has died must not take the player down with SIGPIPE.
bool Send(EngineProcess& engine, const void* data, size_t size, std::string& error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t sent = send(engine.socket, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      error = "the engine process ended unexpectedly";
      return false;
    }
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// One request: its letter and its 32-bit argument, little-endian.
bool SendRequest(EngineProcess& engine, uint8_t letter, uint32_t argument, std::string& error) {
  if (engine.socket < 0) {
    error = "no engine process";
    return false;
  }
  uint8_t request[5] = {letter};
  // Shifting writes the bytes in little-endian order on any machine. A request for 8 blocks
  // becomes 'N', 8, 0, 0, 0; a seek to 1500 ms (0x5DC) becomes 'S', 0xDC, 0x05, 0, 0.
  for (int i = 0; i < 4; ++i) request[1 + i] = static_cast<uint8_t>(argument >> (8 * i));
  return Send(engine, request, sizeof request, error);
}

bool Spawn(EngineProcess& engine, const std::string& executable, const std::string& song_path,
           std::string& error) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    error = "cannot create a socket for the engine process";
    return false;
  }
  // Both ends are close-on-exec, so no other engine inherits them; dup2 gives the child its
  // end as standard input without that flag. Its standard output goes nowhere: a player may
  // be writing a stream to its own.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>("kelmar-gst-engine"),
                             const_cast<char*>(song_path.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the child's end, whether or not the spawn worked. While it
  // stayed open, the death of the child would not end the stream, and Receive would wait out its
  // full timeout.
  close(sockets[1]);
  if (spawned != 0) {
    close(sockets[0]);
    error = "cannot start the engine process " + executable;
    return false;
  }
  engine.pid = pid;
  engine.socket = sockets[0];
  return true;
}

}  // namespace

std::string EngineExecutablePath() {
  const char* from_environment = std::getenv("KELMAR_GST_ENGINE");
  if (from_environment != nullptr && from_environment[0] != '\0') return from_environment;
  Dl_info library{};
  // dladdr finds the library that holds this very function. From /a/b/plugin.so the name becomes
  // /a/b/kelmar-gst-engine; without a slash rfind gives npos, npos + 1 wraps to 0 and the bare
  // name is left.
  if (dladdr(reinterpret_cast<void*>(&EngineExecutablePath), &library) != 0 &&
      library.dli_fname != nullptr) {
    std::string beside = library.dli_fname;
    beside = beside.substr(0, beside.rfind('/') + 1) + "kelmar-gst-engine";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return KELMAR_GST_ENGINE_DEFAULT;
}

EngineStartResult EngineProcessStart(EngineProcess& engine, const std::string& song_path,
                                     EngineSongInfo& info, std::string& error) {
  // Ends an engine left from an earlier start, whose pid and socket Spawn would otherwise
  // overwrite and leak.
  EngineProcessStop(engine);
  if (!Spawn(engine, EngineExecutablePath(), song_path, error)) {
    return EngineStartResult::kEngineFault;
  }
  uint8_t code = 0;
  if (!Get(engine, code, kOpenTimeoutMs, error)) {
    EngineProcessStop(engine);
    return EngineStartResult::kEngineFault;
  }
  if (code != engine_protocol::kOpened) {
    EngineProcessStop(engine);
    if (code == engine_protocol::kUnknownExtension) return EngineStartResult::kUnknownExtension;
    if (code == engine_protocol::kNotASong) return EngineStartResult::kNotASong;
    error = "the engine process answered nonsense";
    return EngineStartResult::kEngineFault;
  }
  uint8_t chips = 0;
  int32_t fpj = 0;
  uint32_t title_bytes = 0;
  bool answered = Get(engine, chips, kAnswerTimeoutMs, error) &&
                  Get(engine, fpj, kAnswerTimeoutMs, error) &&
                  Get(engine, info.length_ms, kAnswerTimeoutMs, error) &&
                  Get(engine, title_bytes, kAnswerTimeoutMs, error);
  // The title size is checked before the resize below, so a broken engine cannot demand gigabytes.
  // Chips become the channel count of the sound, hence 1 or 2.
  if (answered && (title_bytes > engine_protocol::kMaxTitleBytes || (chips != 1 && chips != 2))) {
    error = "the engine process answered nonsense";
    answered = false;
  }
  if (answered) {
    info.title.resize(title_bytes);
    answered = Receive(engine, info.title.data(), title_bytes, kAnswerTimeoutMs, error);
  }
  if (!answered) {
    EngineProcessStop(engine);
    return EngineStartResult::kEngineFault;
  }
  info.chips = chips;
  info.fpj = fpj;
  return EngineStartResult::kOpened;
}

bool EngineProcessNextBlocks(EngineProcess& engine, uint32_t blocks, uint8_t* pcm, uint32_t& bytes,
                             bool& ended, std::string& error) {
  uint8_t ended_byte = 0;
  if (!SendRequest(engine, engine_protocol::kNextBlocks, blocks, error) ||
      !Get(engine, bytes, kAnswerTimeoutMs, error) ||
      !Get(engine, ended_byte, kAnswerTimeoutMs, error)) {
    return false;
  }
  // Checked before the PCM is read, because `pcm` has room for just this much.
  if (bytes > blocks * static_cast<uint32_t>(kMaxBlockBytes)) {
    error = "the engine process answered nonsense";
    return false;
  }
  // `ended` can come together with sound: the last blocks before the end are in the same answer.
  ended = ended_byte != 0;
  return Receive(engine, pcm, bytes, kAnswerTimeoutMs, error);
}

bool EngineProcessSeek(EngineProcess& engine, int32_t target_ms, int32_t& reached_ms,
                       std::string& error) {
  // The cast keeps the bits of the number, which the engine reads back as an int32_t. A seek
  // replays the song up to its target, so it gets the longer limit of an open.
  return SendRequest(engine, engine_protocol::kSeek, static_cast<uint32_t>(target_ms), error) &&
         Get(engine, reached_ms, kOpenTimeoutMs, error);
}

void EngineProcessStop(EngineProcess& engine) {
  if (engine.socket >= 0) close(engine.socket);  // the engine sees the end and exits
  engine.socket = -1;
  // waitpid and kill take a pid of -1 to mean any child or every process, so neither may be
  // reached without a real pid.
  if (engine.pid <= 0) return;
  const int64_t deadline = NowMs() + kExitWaitMs;
  for (;;) {
    const pid_t reaped = waitpid(engine.pid, nullptr, WNOHANG);
    // waitpid returns 0 while the child still runs. An error other than EINTR means there is
    // nothing left to reap.
    if (reaped == engine.pid || (reaped < 0 && errno != EINTR)) break;
    if (NowMs() >= deadline) {
      kill(engine.pid, SIGKILL);
      // After SIGKILL the child ends soon, so this wait may block; skipping it would leave a
      // zombie in the player.
      while (waitpid(engine.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    usleep(1000);
  }
  engine.pid = -1;
}
