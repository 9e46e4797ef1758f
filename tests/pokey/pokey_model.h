// A plain model of the event loop, the reference the loop is checked against: countdowns
// decremented at every pass, one event per pass, every present level worked out from the ramp
// formula. The model runs each call from a copy of a state's counters and reads the registers
// from the state; afterwards the two must agree on the result, the frames written and every
// counter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pokey_state.h"

struct Model {
  int32_t cycles_counter, freq_counter_player, freq_counter_player_add;
  uint32_t poly4_counter[kMaxPokeys], poly5_counter[kMaxPokeys];
  uint8_t state[kMaxChannels];
  int32_t counter[kMaxChannels], past[kMaxChannels], from[kMaxChannels], to[kMaxChannels];
  uint16_t buffer_counter;
  uint32_t pokey_sample[kMaxPokeys];
};

Model ModelOf(const PokeyState& pokey);

// One call of the loop on the model, with the registers of `pokey`; frames go to `out` in the
// selected mixer's layout. Draw i is draws[i], from next_draw on; past the end of `draws` a
// draw gives 0, as the scripted rand() does. With `levels` not null, each frame at index i also
// writes every channel's level at that sample to levels[i * channels + c].
uint8_t ModelEmulate(const PokeyState& pokey, Model& m, uint8_t mode, std::vector<int16_t>& out,
                     int& next_draw, const std::vector<int>& draws, uint32_t* levels = nullptr);

// Every counter and level of `pokey` equals the model's.
void ExpectStateMatches(const PokeyState& pokey, const Model& m, const std::string& where);
