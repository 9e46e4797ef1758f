#include "temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// What the signal handler knows of a temporary file. A slot is claimed by its render thread
// (free to filling to held) and handed back by it (held to free); the handler takes a held one
// (held to swept), so that neither side reads a slot the other is changing.
enum SlotState : int { kFree, kFilling, kHeld, kSwept };
struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  const char* name = nullptr;  // the destination's temporary name, which outlives the slot
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler takes slots");

std::unique_ptr<Slot[]> Slots;
size_t SlotCount;
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The sweeper's end of the conversation: one message per temporary file known and per file
// forgotten. A message is sent before the file is created and reaches the sweeper even when
// this process is gone the moment after.
int SweeperSocket = -1;
pid_t Sweeper = -1;
std::atomic<uint32_t> NextId{1};

enum class Message : uint32_t { kKnown, kForgotten };
struct MessageHead {
  uint32_t id;
  Message kind;
};
constexpr size_t kMaxMessageBytes = sizeof(MessageHead) + PATH_MAX;

void RemoveAllAndEnd(int signal_number) {
  for (size_t i = 0; i < SlotCount; ++i) {
    int held = kHeld;
    if (Slots[i].state.compare_exchange_strong(held, kSwept)) {
      unlinkat(Slots[i].folder, Slots[i].name, 0);
    }
  }
  // Ends the process by the signal itself once the handler returns, as if it were not caught.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The sweeper's own life: it outlasts the render's process by as long as it takes to remove
// what that process left, and only the end of the conversation ends it, not the signals that
// reach the render's whole process group from a terminal.
[[noreturn]] void RunSweeper(int socket) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    signal(signal_number, SIG_IGN);
  }
  prctl(PR_SET_NAME, "kelmar sweeper");
  // It holds none of the render's descriptors, so that a reader of the render's output or of
  // its messages never waits on it.
  const int null = open("/dev/null", O_RDWR);
  for (int standard = 0; standard < 3; ++standard) dup2(null, standard);
  dup2(socket, 3);
  close_range(4, ~0U, 0);
  std::map<uint32_t, std::pair<int, std::string>> files;  // by id: folder, temporary name
  alignas(MessageHead) char bytes[kMaxMessageBytes];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  for (;;) {
    iovec part = {bytes, sizeof bytes};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(3, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got < static_cast<ssize_t>(sizeof(MessageHead))) break;  // the render is gone
    MessageHead head;
    std::memcpy(&head, bytes, sizeof head);
    int folder = -1;
    const cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (rights != nullptr && rights->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&folder, CMSG_DATA(rights), sizeof folder);
    }
    if (head.kind == Message::kKnown && folder >= 0) {
      files[head.id] = {folder,
                        std::string(bytes + sizeof head, static_cast<size_t>(got) - sizeof head)};
    } else if (const auto known = files.find(head.id); known != files.end()) {
      close(known->second.first);
      files.erase(known);
    }
  }
  for (const auto& [id, file] : files) unlinkat(file.first, file.second.c_str(), 0);
  _exit(0);
}

bool StartSweeper() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    RunSweeper(ends[1]);
  }
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return false;
  }
  SweeperSocket = ends[0];
  Sweeper = child;
  return true;
}

// A sweeper that has gone (it never should) leaves its files to the signal handler and to
// later renders.
void Tell(uint32_t id, Message kind, int folder, const std::string& name) {
  char bytes[kMaxMessageBytes];
  const MessageHead head = {id, kind};
  std::memcpy(bytes, &head, sizeof head);
  const size_t name_bytes = kind == Message::kKnown ? std::min(name.size(), size_t{PATH_MAX}) : 0;
  std::memcpy(bytes + sizeof head, name.data(), name_bytes);
  iovec part = {bytes, sizeof head + name_bytes};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (kind == Message::kKnown) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &folder, sizeof folder);
  }
  while (sendmsg(SweeperSocket, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

}  // namespace

void WatchTemporaryFiles(size_t renders, bool sweep) {
  Slots = std::make_unique<Slot[]>(renders);
  SlotCount = renders;
  if (sweep) StartSweeper();
  for (int signal_number : kCaughtSignals) {
    // Into a pipe whose reader has gone, a song of several fails with its write's EPIPE.
    const bool own_failure = sweep && signal_number == SIGPIPE;
    signal(signal_number, own_failure ? SIG_IGN : RemoveAllAndEnd);
  }
}

void EndTemporaryFileWatch() {
  for (int signal_number : kCaughtSignals) signal(signal_number, SIG_DFL);
  SlotCount = 0;
  Slots.reset();
  if (SweeperSocket >= 0) {
    close(SweeperSocket);  // the end of the conversation, with nothing left to sweep
    SweeperSocket = -1;
    while (waitpid(Sweeper, nullptr, 0) < 0 && errno == EINTR) {
    }
    Sweeper = -1;
  }
}

TemporaryFile::TemporaryFile(const OutputDestination& destination) {
  if (destination.stream || destination.folder < 0) return;
  for (size_t i = 0; i < SlotCount; ++i) {
    int free = kFree;
    if (!Slots[i].state.compare_exchange_strong(free, kFilling)) continue;
    Slots[i].folder = destination.folder;
    Slots[i].name = destination.temp_name.c_str();
    Slots[i].state.store(kHeld);
    slot_ = static_cast<int>(i);
    break;
  }
  if (SweeperSocket >= 0) {
    id_ = NextId++;
    Tell(id_, Message::kKnown, destination.folder, destination.temp_name);
  }
}

void TemporaryFile::Forget() {
  if (slot_ >= 0) {
    int held = kHeld;
    // Taken by the handler, which is ending the process: this thread waits for that.
    if (!Slots[static_cast<size_t>(slot_)].state.compare_exchange_strong(held, kFree)) {
      for (;;) pause();
    }
    slot_ = -1;
  }
  if (id_ != 0) {
    Tell(id_, Message::kForgotten, -1, "");
    id_ = 0;
  }
}
