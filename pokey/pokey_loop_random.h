// The song's generator while a call of the event loop runs. Private to the event loop, with
// internal linkage for the reason pokey_loop_state.h gives.
//
// A fresh generator (song_random.h) is glibc's additive one: each step makes x[i] = x[i - 31]
// + x[i - 3] (mod 2^32) and gives it without its lowest bit, its 31 words a ring with a front
// and a rear index three apart. For the call the ring is laid out along a line, word p of the
// ring at every line index that is p modulo 31, so that a step reads two words behind the end
// of the line and appends one: one index to move instead of two to wrap. A full line moves its
// last 31 words back to its start, at the same indices modulo 31. When the call ends the newest
// 31 go back into the ring, whose front is then the end of the line modulo 31. The draws and
// their values are the generator's own; a generator of the C library's kind calls rand() for
// each.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "kelmar_assert.h"
#include "song_random.h"

namespace {

struct LoopRandom {
  static constexpr uint32_t kDegree = SongRandom::kDegree;
  static constexpr uint32_t kSeparation = SongRandom::kSeparation;
  static constexpr uint32_t kLine = 1024;

  bool library;   // the C library's kind: every draw is a call of rand()
  uint32_t next;  // where the next word goes; the 31 before it are the ring
  uint32_t line[kLine];
};

// Takes the song's generator for a call: the ring twice over, so that the 31 words before its
// front's second place are the ring from its front on.
inline void TakeLoopRandom(LoopRandom& loop, const SongRandom& random) {
  loop.library = random.kind == RandomKind::kLibraryRand;
  if (loop.library) return;
  KELMAR_ASSERT(random.front < SongRandom::kDegree &&
                (random.rear + SongRandom::kSeparation) % SongRandom::kDegree == random.front);
  __builtin_memcpy(loop.line, random.words, sizeof random.words);
  __builtin_memcpy(loop.line + LoopRandom::kDegree, random.words, sizeof random.words);
  loop.next = LoopRandom::kDegree + random.front;
}

// Gives the generator back to the song as the steps of the call left it: the ring's words
// from its front on are the line's last 31.
inline void GiveLoopRandom(const LoopRandom& loop, SongRandom& random) {
  if (loop.library) return;
  constexpr uint32_t kDegree = LoopRandom::kDegree;
  const uint32_t oldest = loop.next - kDegree;
  const uint32_t front = oldest % kDegree;
  __builtin_memcpy(random.words + front, loop.line + oldest, (kDegree - front) * sizeof(uint32_t));
  __builtin_memcpy(random.words, loop.line + oldest + kDegree - front, front * sizeof(uint32_t));
  random.front = front;
  random.rear = (front + kDegree - LoopRandom::kSeparation) % kDegree;
}

// A full line: its ring back to its start.
__attribute__((noinline)) inline void RewindLoopRandom(LoopRandom& loop) {
  const uint32_t oldest = loop.next - LoopRandom::kDegree;
  const uint32_t to = oldest % LoopRandom::kDegree;
  __builtin_memcpy(loop.line + to, loop.line + oldest, LoopRandom::kDegree * sizeof(uint32_t));
  loop.next = to + LoopRandom::kDegree;
}

// The next value, as DrawSongRandom gives it.
inline uint32_t DrawLoopRandom(LoopRandom& loop) {
  if (loop.library) [[unlikely]]
    return static_cast<uint32_t>(std::rand());
  if (loop.next == LoopRandom::kLine) [[unlikely]]
    RewindLoopRandom(loop);
  const uint32_t sum =
      loop.line[loop.next - LoopRandom::kDegree] + loop.line[loop.next - LoopRandom::kSeparation];
  loop.line[loop.next++] = sum;
  return sum >> 1;
}

}  // namespace
