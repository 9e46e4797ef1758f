// kelmar renders on a library song of its own; --record renders through the module record and
// its decode thread. Each run is a fresh process, so the record's rand() starts where the
// library song's generator does: the two files must be equal byte for byte, for every golden,
// malformed and demo song, from the start, after a seek, and cut at the length.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "kelmar_run.h"

namespace {

std::vector<std::string> AllSongs() {
  std::vector<std::string> songs;
  for (const std::string& dir : {GoldenDir(), HostileDir(), std::string(KELMAR_EXAMPLES_DIR)}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string path = entry.path().string();
      for (const char* extension : {".tmc", ".tm8", ".mpt"}) {
        if (entry.path().extension() == extension) songs.push_back(path);
      }
    }
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

struct RenderCase {
  const char* what;
  std::vector<std::string> options;
};

TEST(KelmarLibraryAndRecord, EverySongRendersTheSameBothWays) {
  const RenderCase cases[] = {
      {"from the start", {"--format", "wav", "--max-seconds", "8"}},
      {"after a seek", {"--format", "wav", "--start", "2.5", "--max-seconds", "3"}},
      {"whole, cut at the length", {"--format", "flac"}},
  };
  const std::vector<std::string> songs = AllSongs();
  ASSERT_GE(songs.size(), 40u);
  TempDir dir;
  int rendered = 0;
  for (const std::string& song : songs) {
    for (const RenderCase& c : cases) {
      // The demo songs and long malformed ones are rendered whole by the other tests; here the
      // whole render is held to the golden and malformed songs, whose lengths are short.
      if (c.options[1] == "flac" && song.find("/examples/") != std::string::npos) continue;
      SCOPED_TRACE(song + ", " + c.what);
      std::vector<std::string> library = {"render", song, "-o", dir / "library.out"};
      library.insert(library.end(), c.options.begin(), c.options.end());
      std::vector<std::string> record = library;
      record[3] = dir / "record.out";
      record.push_back("--record");
      const HostRun by_library = RunKelmar(library);
      const HostRun by_record = RunKelmar(record);
      ASSERT_EQ(by_library.status, by_record.status) << by_library.err << by_record.err;
      // The messages name the output, which differs; with that put right they are the same.
      std::string record_err = by_record.err;
      for (size_t at; (at = record_err.find("record.out")) != std::string::npos;) {
        record_err.replace(at, 10, "library.out");
      }
      EXPECT_EQ(by_library.err, record_err);
      if (by_library.status != 0) continue;
      EXPECT_EQ(ReadFileBytes(dir / "library.out"), ReadFileBytes(dir / "record.out"));
      ++rendered;
    }
  }
  EXPECT_GE(rendered, 80);  // most songs play: the comparison is of sound, not of refusals
}

}  // namespace
