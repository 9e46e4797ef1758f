// kelmar-gst-engine: the engine process of one kelmardec element. It plays exactly one song,
// in a process of its own, so that every decoder has an engine of its own whose random
// sequence starts fresh, and so that a hostile file can take down only this process, never
// the player that hosts the element. The conversation is described in engine_protocol.h.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine.h"
#include "engine_protocol.h"

namespace {

constexpr int kSocket = 0;  // the element hands the socket over as standard input

bool WriteAll(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = write(kSocket, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = read(kSocket, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The process's one song, with a fresh generator of its own.
Song& EngineSong() {
  static Song song(RandomKind::kFresh);
  return song;
}

template <typename T>
bool Put(T value) {
  return WriteAll(&value, sizeof value);
}

bool SendOpenAnswer(EngineOpenResult result) {
  using namespace engine_protocol;
  if (result == EngineOpenResult::kUnknownExtension) return Put(kUnknownExtension);
  if (result == EngineOpenResult::kNotASong) return Put(kNotASong);
  const EngineInfo info = engine_Info(EngineSong());
  // An MPT song's title is the path it was opened by, here a temporary file: it has none.
  const char* title = info.chips == 2 ? info.title : "";
  const uint32_t title_bytes = static_cast<uint32_t>(strnlen(title, kMaxTitleBytes));
  return Put(kOpened) && Put(info.chips) && Put(static_cast<int32_t>(info.fpj)) &&
         Put(info.length_ms) && Put(title_bytes) && WriteAll(title, title_bytes);
}

// One 'N' request: up to `blocks` blocks, stopping at the song's end.
bool SendBlocks(uint32_t blocks) {
  static uint8_t pcm[engine_protocol::kMaxBlocksPerRequest * kMaxBlockBytes];
  if (blocks > engine_protocol::kMaxBlocksPerRequest)
    blocks = engine_protocol::kMaxBlocksPerRequest;
  uint32_t bytes = 0;
  uint8_t ended = 0;
  for (uint32_t block = 0; block < blocks; ++block) {
    const int size = engine_NextBlock(EngineSong(), pcm + bytes);
    if (size == 0) {
      ended = 1;
      break;
    }
    bytes += static_cast<uint32_t>(size);
  }
  return Put(bytes) && Put(ended) && WriteAll(pcm, bytes);
}

bool Serve() {
  for (;;) {
    uint8_t request = 0;
    if (!ReadAll(&request, 1)) return true;  // the element closed the socket: done
    if (request == engine_protocol::kNextBlocks) {
      uint32_t blocks = 0;
      if (!ReadAll(&blocks, sizeof blocks) || !SendBlocks(blocks)) return false;
    } else if (request == engine_protocol::kSeek) {
      int32_t target_ms = 0;
      if (!ReadAll(&target_ms, sizeof target_ms)) return false;
      if (!Put(engine_SeekMs(EngineSong(), target_ms < 0 ? 0 : target_ms))) return false;
    } else {
      return false;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelmar-gst-engine SONG (run by the kelmardec element)\n");
    return 2;
  }
  const EngineOpenResult result = engine_Open(EngineSong(), argv[1]);
  if (!SendOpenAnswer(result)) return 1;
  const bool served = result != EngineOpenResult::kOpened || Serve();
  engine_Close(EngineSong());
  return served ? 0 : 1;
}
