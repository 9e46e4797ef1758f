// A song state that a test owns, with a generator of its own that starts where a fresh
// process's rand() starts, so a test draws the same values however many tests ran before it.
#pragma once
#include "mpt_player.h"
#include "song_random.h"

class OwnedMptState {
 public:
  explicit OwnedMptState(RandomKind kind = RandomKind::kFresh)
      : random_(MakeSongRandom(kind)), state_(mpt_NewState(&random_)) {}
  ~OwnedMptState() { mpt_DeleteState(state_); }
  // The state points at the generator: neither may move.
  OwnedMptState(const OwnedMptState&) = delete;
  OwnedMptState& operator=(const OwnedMptState&) = delete;

  MptState& operator*() const { return *state_; }
  SongRandom& random() { return random_; }
  // The generator as a fresh process starts it, for a play that must draw as an earlier one did.
  void RestartRandom() { random_ = MakeSongRandom(random_.kind); }

 private:
  SongRandom random_;
  MptState* state_;
};
