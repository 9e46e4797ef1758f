// The event loop's random draws. They are rand()'s values, as many and in the same order as
// calls of rand() would give them. Where rand() is glibc's own, a call of the loop takes the
// generator's state over at its first draw (setstate() hands out where the state lives), runs
// the generator's additive feedback step itself, without the lock that rand() takes on every
// call, and gives the state back when the call ends: rand() then goes on exactly where the
// draws left it. Anywhere else (another C library, a rand() that a test or a preloaded library
// puts in glibc's place, glibc's linear generator) each draw is a call of rand().
//
// While the loop holds the state, rand() in another thread would draw from a stand-in state;
// nothing in the engine does so, and such draws would interleave with the loop's at random
// times anyway.
#pragma once
#include <cstdint>
#include <cstdlib>

constexpr uint32_t kMaxGeneratorDegree = 63;  // glibc's largest additive generator

enum DrawMode : uint8_t {
  kDrawsFree,       // the loop holds no state; its first draw tries to take it over
  kDrawsTakenOver,  // the draws run on the copy in DrawState
  kDrawsByCall,     // rand() until the call ends
};

struct DrawState {
  uint8_t mode;
  uint32_t front;  // the word that a step adds the rear word to, and whose sum is drawn
  uint32_t rear;
  uint32_t degree;  // number of words
  uint32_t words[kMaxGeneratorDegree];
};
extern DrawState Draws;

// The first draw of a call, or every draw where the state cannot be taken over.
uint32_t DrawOutsideState();
// Gives the state back to the C library. Called when the loop's call ends.
void GiveDrawsBack();

// glibc's step: the front word gains the rear word, and the sum is drawn.
inline uint32_t StepGenerator(DrawState& d) {
  const uint32_t sum = d.words[d.front] += d.words[d.rear];
  d.front = d.front + 1 == d.degree ? 0 : d.front + 1;
  d.rear = d.rear + 1 == d.degree ? 0 : d.rear + 1;
  return sum >> 1;  // the generator drops the lowest bit of the sum
}

inline uint32_t DrawRandom() {
  if (Draws.mode != kDrawsTakenOver) [[unlikely]]
    return DrawOutsideState();
  return StepGenerator(Draws);
}

inline void EndDraws() {
  if (Draws.mode == kDrawsTakenOver) GiveDrawsBack();
  Draws.mode = kDrawsFree;
}

// Whether the draws can run on the C library's generator state here (for the tests).
bool DrawsTakeOverLibraryState();
