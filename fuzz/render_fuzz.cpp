// The render loop and the emulator, driven by a fake player whose register values come from
// the input: byte 0 chooses the chips and the mixer, byte 1 the calls per frame, and every
// player call then takes one AUDCTL per chip and one AUDF and AUDC per channel. The song ends
// where the input runs out.
#include <cstdio>
#include <cstdlib>

#include "engine.h"
#include "pokey_legacy.h"

namespace {

constexpr int kMaxBlocks = 12;

const uint8_t* Input;
size_t InputSize;
size_t InputPos;
bool Ended;
uint8_t Audctl[2], Audf[8], Audc[8];
int Fpj;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "render loop broke its contract: %s\n", what);
  std::abort();
}

bool Take(uint8_t& into) {
  if (InputPos >= InputSize) return false;
  into = Input[InputPos++];
  return true;
}

void FakeReset() {}
void FakeJump(int32_t) {}
int FakeFpj() {
  return Fpj;
}
int FakeCall() {
  if (Ended) return -1;
  bool whole = true;
  for (int chip = 0; chip < EmulatedPokeys; ++chip) whole = whole && Take(Audctl[chip]);
  for (int c = 0; c < EmulatedPokeys * 4; ++c) whole = whole && Take(Audf[c]) && Take(Audc[c]);
  Ended = !whole;
  return Ended ? -1 : 0;
}
uint8_t FakeAudf(uint8_t channel) {
  Check(channel < EmulatedPokeys * 4, "AUDF of a channel the song does not have");
  return Audf[channel];
}
uint8_t FakeAudc(uint8_t channel) {
  Check(channel < EmulatedPokeys * 4, "AUDC of a channel the song does not have");
  return Audc[channel];
}
uint8_t FakeAudctl(uint8_t chip) {
  Check(chip < EmulatedPokeys, "AUDCTL of a chip the song does not have");
  return Audctl[chip];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Input = data;
  InputSize = size;
  InputPos = 2;
  Ended = false;
  const uint8_t setup = data[0];
  EmulatedPokeys = (setup & 1) != 0 ? 2 : 1;
  Fpj = 1 + data[1] % 255;  // up to the largest a TMC header byte can ask for

  UnbindPlayer();
  player_Reset = FakeReset;
  player_GetFPJ = FakeFpj;
  player_PlayerCall = FakeCall;
  player_GetAUDF = FakeAudf;
  player_GetAUDC = FakeAudc;
  player_GetAUDCTL = FakeAudctl;
  player_MakeJumpToMs = FakeJump;
  engine_StartBound();
  // Two chips may also be mixed into one channel; the output then holds one sample per frame.
  const bool mixed = EmulatedPokeys == 2 && (setup & 2) != 0;
  if (mixed) SetExternalBuffer(SampleBuffer, kBlockFrames, kMixMonoMixed);

  const int frame_bytes = kBytesPerSample * EmulatedPokeys;
  bool song_over = false;
  uint8_t out[kMaxBlockBytes];
  for (int block = 0; block < kMaxBlocks; ++block) {
    const int bytes = engine_NextBlock(out);
    Check(bytes >= 0 && bytes <= kBlockFrames * frame_bytes, "block size out of range");
    Check(bytes % frame_bytes == 0, "block of a partial frame");
    Check(!song_over || bytes == 0, "sound after the end of the song");
    Check(GetBufferCounter() == 0, "buffer counter left set between blocks");
    if (bytes < kBlockFrames * frame_bytes) song_over = true;
    // A seek between blocks, as the decode thread makes it, restarts the block.
    if ((setup & 4) != 0 && block == 3) engine_SeekMs(1000);
  }
  return 0;
}
