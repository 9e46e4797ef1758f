/*
 * Builds minimal sources around a test's rows, compiles them in memory, and finds a pattern's
 * bytes in the result by following its address in the compiled header.
 */
#include "songc_fixture.h"

#include <gtest/gtest.h>

namespace {

// The two offsets, counted from behind the 6-byte load header, say where the address bytes lie,
// since TMC splits them into two tables and MPT keeps them in pairs.
std::vector<uint8_t> StreamAt(const CompiledSong& song, size_t address_low, size_t address_high,
                              size_t count) {
  const std::vector<uint8_t>& b = song.bytes;
  const int begin = b[2] | b[3] << 8;
  const size_t address = b[6 + address_low] | b[6 + address_high] << 8;
  EXPECT_NE(address, 0u) << "the pattern has no address";
  const size_t at = 6 + address - static_cast<size_t>(begin);
  // An empty result makes the caller's comparison fail instead of reading past the end.
  if (address == 0 || at + count > b.size()) return {};
  return {b.begin() + static_cast<std::ptrdiff_t>(at),
          b.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

}  // namespace

std::string TmcSource(const std::string& rows, const std::string& extra,
                      const std::string& song_line) {
  // The extra text follows the rows so that it never shifts their line numbers, which the error
  // tests expect.
  return "format tmc\ninstrument 1 a\n  env AF0\npattern 0 p\n" + rows + "\n" + extra +
         "\nsong\n  line " + song_line + "\n  end\n";
}

std::string MptSource(const std::string& rows, const std::string& extra,
                      const std::string& song_line) {
  return "format mpt\nrows 16\nfreq 0 pure C-3\ninstrument 1 a\n  env AF\npattern 0 p\n" + rows +
         "\n" + extra + "\nsong\n  line " + song_line + "\n  end\n";
}

CompiledSong Compile(const std::string& path, const std::string& text) {
  return CompileSongSource(path, text);
}

std::vector<uint8_t> TmcPatternBytes(const CompiledSong& song, int n, size_t count) {
  return StreamAt(song, 0xa0 + static_cast<size_t>(n), 0x120 + static_cast<size_t>(n), count);
}

std::vector<uint8_t> MptPatternBytes(const CompiledSong& song, int n, size_t count) {
  return StreamAt(song, 0x40 + 2 * static_cast<size_t>(n), 0x41 + 2 * static_cast<size_t>(n),
                  count);
}
