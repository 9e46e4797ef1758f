// The module under a host that never rests: a thousand cycles of play, seek, pause, unpause and
// stop in random order and at random moments, against an output module that plays at a steady
// rate from a bounded buffer, while a second host thread keeps asking for the length, the file
// information and the output time. Built with ThreadSanitizer it shows that the host's threads
// and the decode thread share nothing unguarded; in every build it checks that each stop
// returns within one pass of the decode thread and that the end message comes exactly once
// for a song that ends by itself and never after a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>

#include "golden.h"
#include "host_connection.h"
#include "mpt_song_writer.h"
#include "paced_output.h"
#include "test_host.h"
#include "tmc_song_writer.h"

#ifndef KELMAR_STRESS_CYCLES
#define KELMAR_STRESS_CYCLES 1000
#endif

namespace {

constexpr unsigned kEndMessage = 0x402;
constexpr double kOutputSpeed = 20;  // times real time
constexpr int kOutputBlocks = 32;    // 0.4 s of sound: refilled after each 20 ms wait
// One pass of the decode thread is one block, one output call or one sleep of at most 20 ms;
// a stop that takes longer than this has hung.
constexpr double kStopLimitMs = 250;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int CyclesToRun() {
  if (const char* cycles = std::getenv("KELMAR_STRESS_CYCLES")) return std::atoi(cycles);
  return KELMAR_STRESS_CYCLES;
}

// Short songs of both formats, so that many of them end by themselves.
std::vector<uint8_t> TmcStressSong(uint8_t fpj, uint8_t speed, int lines, const char* name) {
  TmcSong song;
  song.name = name;
  song.fpj = fpj;
  song.speed = speed;
  song.instruments[0] = TmcInstrument().AllSteps(0xa8, 0x08);
  song.patterns[1] = Stream({Select(0), Note(12, 0x0f), Empty(6), Note(19, 0x0f), Empty(6)});
  for (int k = 0; k < lines; ++k) song.lines.push_back(TmcLine().On(0, 1).On(5, 1));
  song.lines.push_back(EndLine());
  return song.File();
}

std::vector<uint8_t> MptStressSong(uint8_t pattern_length, uint8_t tempo, int positions) {
  MptSong song = OneChannelSong({Vol(15), Instr(0), Note(20), Rest(3), kEmptyStep, Note(27)},
                                MptInstrument().Steady(0xAC));
  song.pattern_length = pattern_length;
  song.tempo = tempo;
  std::vector<TrackEntry> track(static_cast<size_t>(positions), Play(1));
  track.push_back(EndMarker());
  song.SetTrack(0, track);
  return BuildMptFile(song);
}

// The host's own lock: a host starts and stops songs on one thread and asks about the playing
// song from another only while it plays, never in the middle of starting or stopping it.
std::shared_mutex HostLock;
bool SongPlaying = false;  // guarded by HostLock
int PlayingLengthMs = 0;
std::string PlayingTitle;

// End messages, counted per cycle; a message outside a cycle came after a stop.
std::atomic<int> CurrentCycle{-1};
std::vector<std::atomic<int>> Messages(KELMAR_STRESS_CYCLES * 4 + 1);
std::atomic<int> MessagesAfterStop{0};
std::atomic<int> BadMessages{0};

void CountMessage(KelmarWindow*, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (message != kEndMessage || wparam != 0 || lparam != 0) ++BadMessages;
  const int cycle = CurrentCycle.load();
  if (cycle < 0) {
    ++MessagesAfterStop;
  } else {
    ++Messages[static_cast<size_t>(cycle)];
  }
}

void ShowNoMessageBox(KelmarWindow*, const char*, const char*) {
  ++BadMessages;
}

KelmarWindow StressWindow = {CountMessage, ShowNoMessageBox, nullptr};

// The second host thread's questions, with what it found wrong.
struct Queries {
  std::atomic<bool> done{false};
  std::atomic<long> asked{0};
  std::atomic<int> wrong{0};
};

void AskAlongside(In_Module* module, Queries& queries, const std::string& other_file) {
  char title[512];
  while (!queries.done) {
    {
      std::shared_lock<std::shared_mutex> lock(HostLock);
      if (SongPlaying) {
        int length_ms = -1;
        module->GetFileInfo("", title, &length_ms);
        if (module->GetLength() != PlayingLengthMs || length_ms != PlayingLengthMs ||
            PlayingTitle != title) {
          ++queries.wrong;
        }
      }
    }
    int other_ms = -1;
    module->GetFileInfo(other_file.c_str(), title, &other_ms);
    if (other_ms != 300000 || std::string(title, 6) != "STRESS") ++queries.wrong;
    if (module->GetOutputTime() < 0) ++queries.wrong;
    ++queries.asked;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

TEST(ModuleStress, PlaySeekPauseStopInRandomOrderWithAQueryingSecondThread) {
  const int cycles = CyclesToRun();
  ASSERT_LE(cycles, static_cast<int>(Messages.size()));
  In_Module* module = FreshModule();
  ASSERT_NE(module, nullptr);
  // The host's side, all of it ours: no call is recorded, so the run stays small.
  ConnectHost(module, {.main_window = &StressWindow, .output = &PacedOutput});
  ResetPacedOutput(kOutputSpeed, kOutputBlocks);

  std::vector<std::unique_ptr<TempSong>> songs;
  for (auto bytes : {TmcStressSong(1, 0, 2, "STRESS ONE"), TmcStressSong(3, 0, 1, "STRESS TWO")}) {
    songs.push_back(std::make_unique<TempSong>(bytes, ".tmc"));
  }
  for (auto bytes : {MptStressSong(16, 3, 2), MptStressSong(32, 2, 1)}) {
    songs.push_back(std::make_unique<TempSong>(bytes, ".mpt"));
  }
  const TempSong other(TmcStressSong(2, 1, 1, "STRESS OTHER"), ".tm8");

  Queries queries;
  std::thread asker(AskAlongside, module, std::ref(queries), other.name());

  std::mt19937 random(20240607);
  auto chance = [&](int one_in) { return random() % static_cast<unsigned>(one_in) == 0; };
  auto pause_for = [&](int max_ms) {
    const int ms = static_cast<int>(random() % static_cast<unsigned>(max_ms + 1));
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };

  int waited_for_end = 0;
  int ended_by_themselves = 0;
  int seeks = 0, pauses = 0, unpauses = 0;
  double longest_stop_ms = 0;
  double total_stop_ms = 0;
  const Clock::time_point run_start = Clock::now();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    const std::string& song = songs[random() % songs.size()]->name();
    CurrentCycle = cycle;
    {
      std::unique_lock<std::shared_mutex> lock(HostLock);
      ASSERT_EQ(module->Play(song.c_str()), 0) << "cycle " << cycle;
      ASSERT_EQ(module->IsPaused(), 0);
      PlayingLengthMs = module->GetLength();
      char title[512] = "";
      module->GetFileInfo(nullptr, title, nullptr);
      PlayingTitle = title;
      // A TMC song's title is its name, an MPT song's its path.
      if (song.ends_with(".mpt")) {
        EXPECT_EQ(PlayingTitle, song);
      } else {
        EXPECT_EQ(PlayingTitle.substr(0, 6), "STRESS");
      }
      SongPlaying = true;
    }
    const int length_ms = PlayingLengthMs;
    const bool let_it_end = chance(6);
    bool paused = false;
    const int actions = static_cast<int>(random() % 6);
    for (int k = 0; k < actions; ++k) {
      pause_for(chance(3) ? 0 : 12);
      switch (random() % 4) {
        case 0:
        case 1:
          module->SetOutputTime(
              static_cast<int>(random() % static_cast<unsigned>(length_ms + 500)));
          ++seeks;
          break;
        case 2:
          module->Pause();
          paused = true;
          ++pauses;
          break;
        default:
          module->UnPause();
          paused = false;
          ++unpauses;
          break;
      }
    }
    if (let_it_end) {
      if (paused) module->UnPause();
      if (!chance(4)) module->SetOutputTime(std::max(0, length_ms - 500));
      const Clock::time_point waiting = Clock::now();
      while (Messages[static_cast<size_t>(cycle)] == 0 && MsSince(waiting) < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(Messages[static_cast<size_t>(cycle)], 1) << "no end message, cycle " << cycle;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));  // a second one would be here
      ++waited_for_end;
    } else {
      pause_for(chance(4) ? 0 : 10);
    }
    double stop_ms = 0;
    {
      std::unique_lock<std::shared_mutex> lock(HostLock);
      SongPlaying = false;
      const Clock::time_point stopping = Clock::now();
      module->Stop();
      stop_ms = MsSince(stopping);
    }
    CurrentCycle = -1;
    longest_stop_ms = std::max(longest_stop_ms, stop_ms);
    total_stop_ms += stop_ms;
    EXPECT_LT(stop_ms, kStopLimitMs) << "cycle " << cycle;
    const int messages = Messages[static_cast<size_t>(cycle)];
    EXPECT_LE(messages, 1) << "cycle " << cycle;
    ended_by_themselves += messages;
  }
  queries.done = true;
  asker.join();
  const double run_s = MsSince(run_start) / 1000;

  EXPECT_EQ(MessagesAfterStop, 0);
  EXPECT_EQ(BadMessages, 0);
  EXPECT_EQ(queries.wrong, 0);
  EXPECT_EQ(PacedOutputBreaches(), 0) << FirstPacedOutputBreach();
  EXPECT_GE(ended_by_themselves, waited_for_end);
  EXPECT_GT(queries.asked, cycles);
  // A stop waits for the pass under way: never much longer than the longest pass.
  EXPECT_LE(longest_stop_ms, LongestDecodePassMs() + 100);
  std::printf(
      "stress: %d cycles in %.1f s (%d seeks, %d pauses, %d unpauses), %d songs ended by "
      "themselves (%d waited for), %ld queries; stop took at most %.2f ms, %.2f ms on average; "
      "the longest pass of the decode thread took %.2f ms\n",
      cycles, run_s, seeks, pauses, unpauses, ended_by_themselves, waited_for_end,
      queries.asked.load(), longest_stop_ms, total_stop_ms / cycles, LongestDecodePassMs());
  RecordProperty("cycles", cycles);
  RecordProperty("longest_stop_us", static_cast<int>(longest_stop_ms * 1000));
}

}  // namespace
