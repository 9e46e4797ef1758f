// Random register streams as songs write them, and an emulator driven through one call by call
// as the render loop drives it, recording every frame it writes.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "pokey.h"
#include "pokey_state.h"

// A small generator of its own, so the register streams draw on no song's generator.
struct Lcg {
  uint32_t x;
  uint32_t Next(uint32_t bound) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % bound;
  }
};

// Registers as songs write them, weighted towards what is hardest for the loop: noise and
// fast dividers, joins, filters, machine-clocked channels and volume-only writes.
// With `resting`, about half the channels are then left at volume 0 as players leave unused
// channels (AUDF 0 and AUDC 0, which draws at every event at the shortest period) or at volume
// 0 on other distortions or in volume-only mode, beside the sounding ones: at rest, such a
// channel flips without a level change, and a volume-only one that filters or restarts no
// other channel has events that change nothing, also when it is itself filtered or restarted.
inline void WriteRandomRegisters(PokeyState& pokey, Lcg& lcg, bool resting) {
  static constexpr uint8_t kDistortions[] = {0x00, 0x00, 0x80, 0x80, 0x20, 0x40,
                                             0xA0, 0xA0, 0xC0, 0xE0, 0x10, 0x60};
  for (uint8_t k = 0; k < pokey.NumberOfPokeys; ++k) {
    SetAUDCTL(pokey, k, static_cast<uint8_t>(lcg.Next(4) == 0 ? 0 : lcg.Next(256)));
  }
  for (uint8_t c = 0; c < pokey.NumberOfChannels; ++c) {
    const uint32_t speed = lcg.Next(3);
    const uint8_t audf = static_cast<uint8_t>(speed == 0 ? lcg.Next(4) : lcg.Next(256));
    const uint8_t audc =
        static_cast<uint8_t>(kDistortions[lcg.Next(sizeof kDistortions)] | lcg.Next(16));
    SoundFC(pokey, c, audf, audc);
    if (resting && lcg.Next(2) == 0) {
      static constexpr uint8_t kResting[] = {0x00, 0x00, 0x80, 0xA0, 0x20, 0x10, 0x90};
      SoundFC(pokey, c, static_cast<uint8_t>(lcg.Next(3) == 0 ? lcg.Next(256) : 0),
              kResting[lcg.Next(sizeof kResting)]);
    }
  }
}

// Writes as any caller of the register calls may make them, AUDCTL and channels in any order
// and number, where the render loop writes every channel after AUDCTL: a pair joined or
// filtered by a later AUDCTL keeps the periods and restarts its channels were written with.
inline void WriteRegistersInAnyOrder(PokeyState& pokey, Lcg& lcg) {
  static constexpr uint8_t kDistortions[] = {0x00, 0x80, 0x20, 0x40, 0xA0, 0xC0, 0xE0, 0x10};
  const uint32_t writes = 1 + lcg.Next(12);
  for (uint32_t i = 0; i < writes; ++i) {
    if (lcg.Next(3) == 0) {
      SetAUDCTL(pokey, static_cast<uint8_t>(lcg.Next(pokey.NumberOfPokeys)),
                static_cast<uint8_t>(lcg.Next(256)));
    } else {
      const uint8_t audf = static_cast<uint8_t>(lcg.Next(2) == 0 ? lcg.Next(4) : lcg.Next(256));
      const uint8_t audc =
          static_cast<uint8_t>(kDistortions[lcg.Next(sizeof kDistortions)] | lcg.Next(16));
      SoundFC(pokey, static_cast<uint8_t>(lcg.Next(pokey.NumberOfChannels)), audf, audc);
    }
  }
}

// A player timer of any length, down to a few cycles, so that calls end mid-ramp.
inline int32_t RandomPlayerTimer(Lcg& lcg) {
  const uint32_t kind = lcg.Next(4);
  return static_cast<int32_t>(kind == 0   ? 1 + lcg.Next(60)
                              : kind == 1 ? 1 + lcg.Next(2000)
                                          : kMachineCyclesPerSecond / 50);
}

struct StreamCase {
  const char* name;
  uint32_t rate;
  uint8_t chips;
  uint8_t mode;
  uint16_t frames;  // the buffer's size
  uint32_t seed;    // of the register stream
  bool resting;     // many channels at volume 0 (see WriteRandomRegisters)
};

inline void PrintTo(const StreamCase& stream, std::ostream* out) {
  *out << stream.name;
}

// An emulator driven through a register stream: InitPokey, then after every call what the
// render loop does, new registers and timer after a player call or an empty buffer after a full
// one. Every frame written is appended to frames().
class StreamRender {
 public:
  StreamRender(PokeyState& pokey, const StreamCase& stream)
      : pokey_(pokey), stream_(stream), lcg_{stream.seed} {
    InitPokey(pokey_, stream.rate, stream.chips);
    buffer_.assign(4u * stream.frames, 0);
    SetExternalBuffer(pokey_, buffer_.data(), stream.frames, stream.mode);
    SetBufferCounter(pokey_, 0);
    SetCyclesCounter(pokey_, 0);
    for (uint8_t c = 0; c < pokey_.NumberOfChannels; ++c) SoundFC(pokey_, c, 100, 0);
  }

  void Call() {
    const uint8_t result = EmulatePokeys(pokey_);
    const size_t frame_bytes = stream_.mode == kMixStereo ? 4 : 2;
    const uint16_t counter = GetBufferCounter(pokey_);
    frames_.insert(frames_.end(), buffer_.begin() + static_cast<ptrdiff_t>(written_ * frame_bytes),
                   buffer_.begin() + static_cast<ptrdiff_t>(counter * frame_bytes));
    written_ = counter;
    if (result == kPlayerCallDue) {
      WriteRandomRegisters(pokey_, lcg_, stream_.resting);
      SetCyclesCounter(pokey_, RandomPlayerTimer(lcg_));
    } else {
      SetBufferCounter(pokey_, 0);
      written_ = 0;
    }
  }

  const std::vector<uint8_t>& frames() const { return frames_; }

 private:
  PokeyState& pokey_;
  StreamCase stream_;
  Lcg lcg_;
  std::vector<uint8_t> buffer_;
  size_t written_ = 0;
  std::vector<uint8_t> frames_;
};
