// How far a song's generator has moved: the tests count the emulator's draws by the steps its
// generator took.
#pragma once
#include <algorithm>

#include "song_random.h"

inline bool SameSongRandom(const SongRandom& a, const SongRandom& b) {
  return a.kind == b.kind && a.front == b.front && a.rear == b.rear &&
         std::equal(a.words, a.words + SongRandom::kDegree, b.words);
}

// The steps that take `from` to `to`, or -1 when more than `most` would.
inline int StepsBetween(SongRandom from, const SongRandom& to, int most) {
  for (int steps = 0; steps <= most; ++steps) {
    if (SameSongRandom(from, to)) return steps;
    StepSongRandom(from);
  }
  return -1;
}
