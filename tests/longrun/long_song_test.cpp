// A song of 27 minutes: one channel holds a volume-only level from start to end while the
// other three stay silent, so no channel's level changes after the first frame and every ramp
// age keeps growing past 2^31 machine cycles (about 20 minutes). The sound must not change
// anywhere, least of all where a 32-bit age would have wrapped; the length and a seek near
// the end must be right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "golden.h"
#include "mpt_song_writer.h"
#include "pokey.h"
#include "song.h"
#include "test_host.h"

namespace {

constexpr int kPositions = 5;
constexpr int kRows = 64;
constexpr int kTempo = 255;
constexpr int kFrameMs = 20;
constexpr int kSongMs = kPositions * kRows * kTempo * kFrameMs;  // 1,632,000 ms: 27.2 minutes
constexpr int kCyclesPerCall = kMachineCyclesPerSecond / 50;
// The sample frame at which 2^31 machine cycles have passed.
constexpr int64_t kWrapFrame = (int64_t{1} << 31) * kSampleRate / kMachineCyclesPerSecond;
constexpr int kSettleFrames = 64;  // the first ramp, 40 cycles, is over long before

// A pure tone with AUDF 38 at the 64 kHz base flips every 28 x 39 cycles; 56 seconds of
// machine cycles (56 x 1773447) hold a whole number of its periods and of sample intervals, so
// its samples repeat exactly every 56 seconds.
constexpr uint8_t kToneAudf = 38;
constexpr int64_t kToneRepeatFrames = int64_t{56} * kSampleRate;

// Channel 0 holds volume-only level 15; with_tone, channel 1 plays the pure tone.
std::vector<uint8_t> LongSongFile(bool with_tone) {
  MptSong song;
  song.pattern_length = kRows;
  song.tempo = kTempo;
  song.freq[0][10] = kToneAudf;
  song.instruments[0] = MptInstrument().Steady(0x1F).Bytes();
  song.instruments[1] = MptInstrument().Steady(0xAF).Bytes();
  // Row 0 plays the note, the other 63 rows rest.
  song.patterns[1] = {Rest(kRows - 1), Vol(15), Instr(0), Note(10)};
  song.patterns[2] = {Rest(kRows - 1), Vol(15), Instr(1), Note(10)};
  std::vector<TrackEntry> track(kPositions, Play(1));
  track.push_back(EndMarker());
  song.SetTrack(0, track);
  if (with_tone) {
    std::vector<TrackEntry> tone(kPositions, Play(2));
    tone.push_back(EndMarker());
    song.SetTrack(1, tone);
  }
  return BuildMptFile(song);
}

// The song's calls, each lasting the truncated interval, give its frames to within one.
constexpr int64_t FramesOfCalls(int64_t calls) {
  return calls * kCyclesPerCall * kSampleRate / kMachineCyclesPerSecond;
}

class LongSong : public testing::Test {
 protected:
  void Load(bool with_tone) {
    song_ = std::make_unique<TempSong>(LongSongFile(with_tone), ".mpt");
    ASSERT_TRUE(BindPlayer(engine_, kExtMpt));
    ASSERT_EQ(player_LoadFile(engine_, song_->name().c_str()), 0);
    StartRendering(engine_);
  }

  // Renders to the end of the song, handing every sample to look(frame, sample); returns the
  // frames rendered.
  template <typename Look>
  int64_t RenderToEnd(Look look) {
    int64_t frames = 0;
    for (;;) {
      const int bytes = get_576_samples(engine_);
      if (bytes == 0) return frames;
      const auto* samples = reinterpret_cast<const int16_t*>(engine_.SampleBuffer);
      for (int i = 0; i < bytes / 2; ++i, ++frames) look(frames, samples[i]);
    }
  }

  std::unique_ptr<TempSong> song_;
  Song engine_{RandomKind::kFresh};
};

TEST_F(LongSong, HeldLevelStaysUnchangedPastTwoToTheThirtyOneCycles) {
  Load(false);
  EXPECT_EQ(player_GetRealSongLengthInMs(engine_), kSongMs);
  int64_t first_change = -1;
  int16_t level = 0;
  const int64_t frames = RenderToEnd([&](int64_t frame, int16_t sample) {
    if (frame == kSettleFrames) level = sample;
    if (frame > kSettleFrames && sample != level && first_change < 0) first_change = frame;
  });
  EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(FramesOfCalls(kSongMs / kFrameMs)),
              1.0);
  ASSERT_GT(frames, kWrapFrame + kSampleRate) << "the song ends before the ages wrap";
  EXPECT_GT(level, -32768 + 1000) << "the held level is not sounding";
  EXPECT_EQ(first_change, -1) << "the sound changes at frame " << first_change << ", "
                              << first_change - kWrapFrame << " frames from 2^31 cycles";
}

// With a tone beside the held level the emulator handles an event every 1092 cycles all along;
// the two seconds around 2^31 cycles sound exactly as the same stretch of the tone's cycle
// near the start of the song.
TEST_F(LongSong, ToneRepeatsExactlyAcrossTwoToTheThirtyOneCycles) {
  Load(true);
  const int64_t wrap_window = kWrapFrame - kSampleRate;
  const int64_t early_window =
      wrap_window - (wrap_window - kSampleRate) / kToneRepeatFrames * kToneRepeatFrames;
  ASSERT_GE(early_window, kSampleRate);
  std::vector<int16_t> early;
  int64_t compared = 0;
  int64_t first_difference = -1;
  const int64_t frames = RenderToEnd([&](int64_t frame, int16_t sample) {
    if (frame >= early_window && frame < early_window + 2 * kSampleRate) early.push_back(sample);
    if (frame >= wrap_window && frame < wrap_window + 2 * kSampleRate) {
      if (sample != early[static_cast<size_t>(frame - wrap_window)] && first_difference < 0) {
        first_difference = frame;
      }
      ++compared;
    }
  });
  EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(FramesOfCalls(kSongMs / kFrameMs)),
              1.0);
  EXPECT_EQ(compared, 2 * kSampleRate);
  EXPECT_EQ(first_difference, -1) << first_difference - kWrapFrame << " frames from 2^31 cycles";
  // The early window does hold a sounding tone.
  const auto [low, high] = std::minmax_element(early.begin(), early.end());
  EXPECT_GT(*high - *low, 10000);
}

TEST_F(LongSong, SeekNearTheEndLeavesTheLastCalls) {
  Load(true);
  // The seek replays the calls strictly before the target: (ms - 1) / 20 of them.
  const int32_t target_ms = kSongMs - 2000;
  player_MakeJumpToMs(engine_, target_ms);
  int left = 0;
  while (player_PlayerCall(engine_) == 0) ++left;
  EXPECT_EQ(left, kSongMs / kFrameMs - (target_ms - 1) / kFrameMs);
}

// The same song through the plug-in: its length, and a seek near its end that plays the last
// two seconds, still at the held level, and then posts the end message once.
TEST(LongSongPlugin, LengthAndSeekNearTheEnd) {
  const TempSong song(LongSongFile(false), ".mpt");
  In_Module* module = FreshModule();
  ASSERT_NE(module, nullptr);
  RoomAfterFlushOnly = true;  // nothing is rendered before the seek
  ASSERT_EQ(module->Play(song.name().c_str()), 0);
  EXPECT_EQ(module->GetLength(), kSongMs);
  module->SetOutputTime(kSongMs - 1500);  // taken at the whole second before
  ASSERT_TRUE(WaitFor(
      [](const std::vector<Event>& events) { return CountOf(events, Call::kPostMessage) > 0; }));
  const std::vector<Event> flushes = EventsOf(Call::kFlush);
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].a, kSongMs - 2000);
  const std::vector<uint8_t> written = WrittenSinceFlush();
  const auto* samples = reinterpret_cast<const int16_t*>(written.data());
  const int64_t frames = static_cast<int64_t>(written.size() / 2);
  const int64_t calls = kSongMs / kFrameMs - (kSongMs - 2000 - 1) / kFrameMs;
  EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(FramesOfCalls(calls)), 1.0);
  ASSERT_GT(frames, kSettleFrames);
  for (int64_t i = kSettleFrames; i < frames; ++i) {
    ASSERT_EQ(samples[i], samples[kSettleFrames]) << "frame " << i << " after the seek";
  }
  module->Stop();
  EXPECT_EQ(EventsOf(Call::kPostMessage).size(), 1u);
}

}  // namespace
