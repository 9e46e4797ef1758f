// Player states as the tests own them: each with a generator of its own, freed with the state.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "song_random.h"
#include "tmc_player.h"

struct TmcStateDeleter {
  void operator()(TmcState* state) const { tmc_DeleteState(state); }
};
using OwnedTmcState = std::unique_ptr<TmcState, TmcStateDeleter>;

// A player state and its generator, which starts where a fresh process's rand() starts.
struct TmcSongState {
  SongRandom random = MakeSongRandom(RandomKind::kFresh);
  OwnedTmcState owned{tmc_NewState(&random)};
  TmcState& s = *owned;
};

// Every test of a fixture derived from this one plays its songs in a state of its own (s).
class TmcTest : public testing::Test, protected TmcSongState {};
