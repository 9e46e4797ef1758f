// libkelmar's format records: the engine's table as the C interface gives it, the format of
// every golden song, and the format a file name is opened as.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden.h"
#include "kelmar.h"
#include "song_formats.h"

namespace {

// The row's extensions as the record lists them: "tmc tm8".
std::string JoinedExtensions(const SongFormat& row) {
  std::string joined;
  for (size_t i = 0; i < row.extension_count; ++i) {
    if (i > 0) joined += ' ';
    joined += row.extensions[i].name;
  }
  return joined;
}

// "tmc tm8" as {"tmc", "tm8"}.
std::vector<std::string> SplitExtensions(const kelmar_format& format) {
  std::vector<std::string> extensions;
  std::istringstream words(format.extensions);
  for (std::string word; words >> word;) extensions.push_back(word);
  return extensions;
}

TEST(LibraryFormats, RecordsAgreeWithTheEngineTable) {
  ASSERT_EQ(kelmar_format_count(), static_cast<int>(SongFormatCount()));
  for (int f = 0; f < kelmar_format_count(); ++f) {
    const SongFormat& row = SongFormats()[f];
    const kelmar_format* format = kelmar_format_at(f);
    ASSERT_NE(format, nullptr) << f;
    EXPECT_STREQ(format->name, row.name);
    EXPECT_STREQ(format->label, row.label);
    EXPECT_STREQ(format->full_name, row.full_name);
    EXPECT_EQ(format->extensions, JoinedExtensions(row)) << row.name;
    EXPECT_EQ(format->chips, row.chips) << row.name;
    EXPECT_EQ(format->voices, kVoicesPerChip * row.chips) << row.name;
    EXPECT_EQ(format->stores_title, row.stores_title ? 1 : 0) << row.name;
    EXPECT_EQ(kelmar_format_at(f), format) << "a record stays where it is";
  }
}

// Each test runs in a process of its own, so these threads are the first to ask: whichever
// makes the records, all get the same ones.
TEST(LibraryFormats, ThreadsThatAskFirstAtOnceGetTheSameRecords) {
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  const kelmar_format* got[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&go, &got, t] {
      while (!go.load()) std::this_thread::yield();
      got[t] = kelmar_format_at(kelmar_format_count() - 1);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  for (const kelmar_format* format : got) EXPECT_EQ(format, got[0]);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0], kelmar_format_at(kelmar_format_count() - 1));
}

TEST(LibraryFormats, NoRecordOutOfRange) {
  for (const int index : {-1, kelmar_format_count(), kelmar_format_count() + 1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(kelmar_format_at(index), nullptr) << index;
  }
}

TEST(LibraryFormats, NullSongHasNoFormat) {
  EXPECT_EQ(kelmar_song_format(nullptr), nullptr);
}

// Every golden song, opened each way, is of the format its info file names, the one its name's
// extension gives; the golden songs cover every format.
TEST(LibraryFormats, EveryGoldenSongHasItsFormat) {
  std::set<const kelmar_format*> seen;
  int songs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(GoldenDir())) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    const kelmar_format* by_name = kelmar_file_name_format(name.c_str());
    if (entry.path().extension() == ".json" || by_name == nullptr) continue;
    ++songs;
    const std::string json = ReadFileText(path + ".info.json");
    EXPECT_NE(json.find("\"format\": \"" + std::string(by_name->name) + "\""), std::string::npos)
        << name;
    EXPECT_NE(json.find("\"chips\": " + std::to_string(by_name->chips) + ","), std::string::npos)
        << name;
    const std::vector<std::string> extensions = SplitExtensions(*by_name);
    EXPECT_NE(std::find(extensions.begin(), extensions.end(),
                        entry.path().extension().string().substr(1)),
              extensions.end())
        << name;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    kelmar_song* const opened[] = {
        kelmar_open_file(path.c_str(), nullptr),
        kelmar_open_file_player_only(path.c_str(), nullptr),
        kelmar_open_memory(bytes.data(), bytes.size(), name.c_str(), nullptr),
    };
    for (kelmar_song* song : opened) {
      ASSERT_NE(song, nullptr) << name;
      EXPECT_EQ(kelmar_song_format(song), by_name) << name;
      kelmar_info info;
      kelmar_song_info(song, &info);
      EXPECT_STREQ(info.format, by_name->name) << name;
      EXPECT_EQ(info.chips, by_name->chips) << name;
      EXPECT_EQ(info.voices, by_name->voices) << name;
      kelmar_close(song);
    }
    seen.insert(by_name);
  }
  EXPECT_EQ(songs, 16);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kelmar_format_count()));
}

// kelmar_file_name_format takes a name as opening it does: whatever it gives no format, the
// open refuses for its extension.
TEST(LibraryFormats, FileNameFormatIsTheOneAnOpenTakes) {
  struct NameCase {
    const char* file_name;
    const char* format;  // null: no format
  };
  const NameCase cases[] = {
      {"song.tmc", "tmc"},    {"SONG.TM8", "tmc"},       {"a.b.Mpt", "mpt"},
      {".mpt", "mpt"},        {"/music/x.tm8", "tmc"},   {"song", nullptr},
      {"song.", nullptr},     {"song.tmc.wav", nullptr}, {"dir.mpt/song", nullptr},
      {"song.tmcx", nullptr}, {"song.tm", nullptr},      {"", nullptr},
  };
  const std::vector<uint8_t> bytes = ReadFileBytes(GoldenDir() + "/mpt_1001_full.mpt");
  for (const NameCase& c : cases) {
    const kelmar_format* format = kelmar_file_name_format(c.file_name);
    if (c.format == nullptr) {
      EXPECT_EQ(format, nullptr) << c.file_name;
    } else {
      ASSERT_NE(format, nullptr) << c.file_name;
      EXPECT_STREQ(format->name, c.format) << c.file_name;
    }
    kelmar_error error;
    kelmar_song* song = kelmar_open_memory(bytes.data(), bytes.size(), c.file_name, &error);
    EXPECT_EQ(error.status == KELMAR_ERROR_UNKNOWN_EXTENSION, format == nullptr) << c.file_name;
    kelmar_close(song);
  }
  EXPECT_EQ(kelmar_file_name_format(nullptr), nullptr);
}

// Every extension of every record names its format.
TEST(LibraryFormats, EveryExtensionNamesItsFormat) {
  for (int f = 0; f < kelmar_format_count(); ++f) {
    const kelmar_format* format = kelmar_format_at(f);
    ASSERT_NE(format, nullptr);
    for (const std::string& extension : SplitExtensions(*format)) {
      std::string name = "song.";
      name += extension;
      EXPECT_EQ(kelmar_file_name_format(name.c_str()), format) << name;
    }
  }
}

}  // namespace
