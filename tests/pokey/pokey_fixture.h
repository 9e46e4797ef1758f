// A freshly initialised emulator of its own with an output buffer of its own. Its generator is
// the C library's kind, so that its draws reach the scripted rand() of the pokey tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pokey.h"
#include "pokey_state.h"
#include "scripted_rand.h"
#include "song_random.h"

constexpr int32_t kFarAway = 1 << 30;  // a player timer that never expires within a test
constexpr int16_t kSilence = -32768;

struct PokeyDeleter {
  void operator()(PokeyState* pokey) const { DeletePokeyState(pokey); }
};
using OwnedPokey = std::unique_ptr<PokeyState, PokeyDeleter>;

class PokeyTest : public ::testing::Test {
 protected:
  // Initialises for the given chips with a buffer of `frames` frames and the natural mixer.
  void Init(uint8_t chips, uint16_t frames = 576, int mode = -1) {
    ScriptRand({});
    InitPokey(pokey_, 44100, chips);
    buffer_.assign(4u * frames, 0);
    const uint8_t mixer =
        mode >= 0 ? static_cast<uint8_t>(mode) : (chips == 1 ? kMixMono : kMixStereo);
    SetExternalBuffer(pokey_, buffer_.data(), frames, mixer);
    SetBufferCounter(pokey_, 0);
    ScriptRand({});
  }

  int16_t Sample(int frame, int channel = 0, int channels = -1) const {
    if (channels < 0) channels = (pokey_.MixPokeys == MixPokeys_S16_Stereo) ? 2 : 1;
    int16_t value;
    std::memcpy(&value, &buffer_[2u * (frame * channels + channel)], 2);
    return value;
  }

  // Runs until the buffer is full; returns the result of the call that stopped.
  uint8_t RunBlock() {
    SetCyclesCounter(pokey_, kFarAway);
    return EmulatePokeys(pokey_);
  }

  SongRandom random_ = MakeSongRandom(RandomKind::kLibraryRand);
  OwnedPokey owned_{NewPokeyState(&random_)};
  PokeyState& pokey_ = *owned_;
  std::vector<uint8_t> buffer_;
};

constexpr int16_t Converted(uint32_t sum) {
  return static_cast<int16_t>(static_cast<int32_t>(sum >> 16) - 32768);
}
