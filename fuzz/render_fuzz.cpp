// The render loop and the emulator, driven by a fake player whose register values come from
// the input: byte 0 chooses the chips and the mixer, byte 1 the calls per frame, and every
// player call then takes one AUDCTL per chip and one AUDF and AUDC per channel. The song ends
// where the input runs out.
#include <cstdio>
#include <cstdlib>

#include "engine.h"
#include "pokey.h"

namespace {

constexpr int kMaxBlocks = 12;

// The fake player's state: the input it reads its register values from.
struct FakeSong {
  const uint8_t* input;
  size_t size;
  size_t pos;
  bool ended;
  uint8_t chips;
  int fpj;
  uint8_t audctl[2], audf[8], audc[8];
};

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "render loop broke its contract: %s\n", what);
  std::abort();
}

FakeSong& Fake(void* state) {
  return *static_cast<FakeSong*>(state);
}
const FakeSong& Fake(const void* state) {
  return *static_cast<const FakeSong*>(state);
}

bool Take(FakeSong& song, uint8_t& into) {
  if (song.pos >= song.size) return false;
  into = song.input[song.pos++];
  return true;
}

int FakeCall(void* state) {
  FakeSong& song = Fake(state);
  if (song.ended) return -1;
  bool whole = true;
  for (int chip = 0; chip < song.chips; ++chip) whole = whole && Take(song, song.audctl[chip]);
  for (int c = 0; c < song.chips * 4; ++c) {
    whole = whole && Take(song, song.audf[c]) && Take(song, song.audc[c]);
  }
  song.ended = !whole;
  return song.ended ? -1 : 0;
}

constexpr PlayerInterface kFakePlayer = {
    [](SongRandom*) -> void* { return nullptr; },
    [](void*) {},
    [](void*, const char*) { return -1; },
    [](void*) {},
    [](void*) {},
    [](const void* state) { return Fake(state).fpj; },
    [](const void*) { return 0; },
    [](const void*) { return ""; },
    FakeCall,
    [](void*, int32_t) {},
    [](const void* state, uint8_t channel) {
      Check(channel < Fake(state).chips * 4, "AUDF of a channel the song does not have");
      return Fake(state).audf[channel];
    },
    [](const void* state, uint8_t channel) {
      Check(channel < Fake(state).chips * 4, "AUDC of a channel the song does not have");
      return Fake(state).audc[channel];
    },
    [](const void* state, uint8_t chip) {
      Check(chip < Fake(state).chips, "AUDCTL of a chip the song does not have");
      return Fake(state).audctl[chip];
    },
    [](void*, const uint8_t*, size_t, const char*) { return -1; },
    [](const void*) { return true; },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t setup = data[0];
  FakeSong fake = {};
  fake.input = data;
  fake.size = size;
  fake.pos = 2;
  fake.chips = (setup & 1) != 0 ? 2 : 1;
  fake.fpj = 1 + data[1] % 255;  // up to the largest a TMC header byte can ask for

  Song song(RandomKind::kFresh);
  song.Player = &kFakePlayer;
  song.PlayerState = &fake;
  song.EmulatedPokeys = fake.chips;
  engine_StartBound(song);
  // Two chips may also be mixed into one channel; the output then holds one sample per frame.
  const bool mixed = song.EmulatedPokeys == 2 && (setup & 2) != 0;
  if (mixed) SetExternalBuffer(*song.Pokey, song.SampleBuffer, kBlockFrames, kMixMonoMixed);

  const int frame_bytes = kBytesPerSample * song.EmulatedPokeys;
  bool song_over = false;
  uint8_t out[kMaxBlockBytes];
  for (int block = 0; block < kMaxBlocks; ++block) {
    const int bytes = engine_NextBlock(song, out);
    Check(bytes >= 0 && bytes <= kBlockFrames * frame_bytes, "block size out of range");
    Check(bytes % frame_bytes == 0, "block of a partial frame");
    Check(!song_over || bytes == 0, "sound after the end of the song");
    Check(GetBufferCounter(*song.Pokey) == 0, "buffer counter left set between blocks");
    if (bytes < kBlockFrames * frame_bytes) song_over = true;
    // A seek between blocks, as the decode thread makes it, restarts the block.
    if ((setup & 4) != 0 && block == 3) engine_SeekMs(song, 1000);
  }
  return 0;
}
