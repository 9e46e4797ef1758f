// A song's random generator: every noise draw of the emulator and the players' random
// instrument commands take their values from the generator of the song they play.
//
// Two kinds:
// - kLibraryRand: every draw is one call of the C library's rand(), in order, nothing else.
//   The plug-in module record uses it, so that it sounds as a player on the host's C library
//   always has (and, on Windows, as that C library's generator makes it).
// - kFresh: the song's own copy of glibc's default generator, the additive feedback generator
//   of degree 31 in the state that a fresh glibc process has before any srand() (which is
//   srand(1)'s). Stepped without a lock and touching nothing outside the song, so a song gives
//   the same values as a fresh Linux process however many songs the process plays before or at
//   once, and on every platform.
#pragma once
#include <cstdint>
#include <cstdlib>

enum class RandomKind : uint8_t { kLibraryRand, kFresh };

struct SongRandom {
  static constexpr uint32_t kDegree = 31;
  static constexpr uint32_t kSeparation = 3;

  RandomKind kind = RandomKind::kFresh;
  uint32_t front = kSeparation;  // the word that a step adds the rear word to
  uint32_t rear = 0;
  uint32_t words[kDegree] = {};
};

// glibc's step: the front word gains the rear word, and the sum without its lowest bit is the
// value.
inline uint32_t StepSongRandom(SongRandom& random) {
  const uint32_t sum = random.words[random.front] += random.words[random.rear];
  random.front = random.front + 1 == SongRandom::kDegree ? 0 : random.front + 1;
  random.rear = random.rear + 1 == SongRandom::kDegree ? 0 : random.rear + 1;
  return sum >> 1;
}

// glibc's srand(seed) for the degree-31 generator: the words from the Park-Miller sequence
// (16807 * x mod (2^31 - 1), computed by Schrage's method as glibc does), then 310 steps
// discarded.
inline void SeedSongRandom(SongRandom& random, uint32_t seed) {
  int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
  random.words[0] = static_cast<uint32_t>(word);
  for (uint32_t i = 1; i < SongRandom::kDegree; ++i) {
    const int32_t hi = word / 127773;
    const int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    random.words[i] = static_cast<uint32_t>(word);
  }
  random.front = SongRandom::kSeparation;
  random.rear = 0;
  for (uint32_t i = 0; i < 10 * SongRandom::kDegree; ++i) StepSongRandom(random);
}

// A generator of the given kind, as a fresh process would start it.
inline SongRandom MakeSongRandom(RandomKind kind) {
  SongRandom random;
  random.kind = kind;
  SeedSongRandom(random, 1);
  return random;
}

// The next value, 0 to RAND_MAX of glibc (2^31 - 1) for the fresh kind, rand()'s for the other.
inline uint32_t DrawSongRandom(SongRandom& random) {
  if (random.kind == RandomKind::kLibraryRand) [[unlikely]]
    return static_cast<uint32_t>(std::rand());
  return StepSongRandom(random);
}
