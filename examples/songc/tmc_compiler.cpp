// TMC module layout: header and address tables, song table with its end line, instrument
// records, pattern streams. The song table ends exactly where the first instrument begins,
// which is how players count the song lines.
#include <map>
#include <set>

#include "compiled_song.h"
#include "instrument_blocks.h"
#include "song_length.h"
#include "song_lines.h"
#include "source_error.h"
#include "source_values.h"
#include "tmc_instrument.h"
#include "tmc_pattern.h"

namespace {

constexpr int kLoadAddress = 0x3000;
// The tables before this offset fill the space exactly: instrument addresses have 64 low bytes at
// 0x20 and 64 high bytes at 0x60, pattern addresses 128 low bytes at 0xa0 and 128 high bytes at
// 0x120. The limits of 63 and 127 used below are the last indexes of these tables.
constexpr int kSongTable = 0x1a0;
constexpr int kChannels = 8;

struct TmcHeader {
  std::string title;
  int speed = 5;
  int fpj = 1;
};

// Applies the directives in source order, so a repeated one overrides the earlier value. The value
// of "format" is not looked at here, though it must be present like that of the others.
TmcHeader ReadTmcHeader(const SourceFile& file) {
  TmcHeader header;
  for (const SourceLine& line : file.directives) {
    const ValueSite site{file.path, line.number};
    const std::string& word = line.tokens[0];
    if (line.tokens.size() != 2) FailAt(file.path, line.number, "'" + word + "' takes one value");
    if (word == "format") continue;
    if (word == "title") {
      header.title = line.tokens[1];
      if (header.title.size() > 30)
        FailAt(file.path, line.number, "a title has 30 characters at most");
    } else if (word == "speed") {
      header.speed = ParseNumber(site, line.tokens[1], 0, 255);
    } else if (word == "fpj") {
      header.fpj = ParseNumber(site, line.tokens[1], 1, 255);
    } else {
      FailAt(file.path, line.number, "'" + word + "' is not a TMC directive");
    }
  }
  return header;
}

// Stores an absolute address, split over two tables. With one song line the first instrument lies
// at offset 0x1c0, so its address 0x31c0 is stored as 0xc0 in the low table and 0x31 in the high
// one.
void PutAddress(std::vector<uint8_t>& block, int low_table, int high_table, int index, int at) {
  const int address = kLoadAddress + at;
  block[low_table + index] = static_cast<uint8_t>(address & 0xff);
  block[high_table + index] = static_cast<uint8_t>(address >> 8);
}

}  // namespace

CompiledSong CompileTmc(const SourceFile& file) {
  const TmcHeader header = ReadTmcHeader(file);
  const std::vector<InstrumentSource> instrument_sources = ReadInstruments(file, 63);
  const std::vector<PatternSource> patterns = ReadPatterns(file, RowDialect{2, true, 127, 63});
  const SongSource song = ReadSong(file, patterns, kChannels);
  if (instrument_sources.empty()) FailAt(file.path, 0, "a TMC song needs an instrument");

  // Ordered maps make the layout follow the instrument and pattern numbers, not their order in the
  // source. The size sum and the copy loops below rely on walking the same maps.
  std::map<int, TmcInstrument> instruments;
  std::map<int, int> base_midi;
  std::set<int> instrument_numbers;
  for (const InstrumentSource& source : instrument_sources) {
    instruments[source.number] = BuildTmcInstrument(file.path, source);
    base_midi[source.number] = instruments[source.number].base_midi;
    instrument_numbers.insert(source.number);
  }
  // The empty instrument serves release rows in the streams, and the empty pattern stands in for
  // "--" entries in the song table.
  const auto [empty_instrument, empty_pattern] =
      PickEmptyNumbers(file.path, instrument_numbers, 63, patterns, 127);

  const TmcPatternContext context{file.path, base_midi, empty_instrument};
  std::map<int, TmcPatternStream> streams;
  for (const PatternSource& pattern : patterns)
    streams[pattern.number] = EncodeTmcPattern(pattern, context);

  const int lines = static_cast<int>(song.lines.size());
  // The extra 16 bytes are the end line: three song lines put the first instrument at 0x1a0 + 64 =
  // 0x1e0.
  const int instruments_at = kSongTable + 16 * (lines + 1);
  size_t size = static_cast<size_t>(instruments_at) + 80 * instruments.size();
  for (const auto& [number, stream] : streams) size += stream.bytes.size();
  // Addresses have 16 bits, so a block may reach up to 0x10000 but not beyond; otherwise
  // PutAddress would drop the upper bits.
  if (kLoadAddress + size > 0x10000) FailAt(file.path, 0, "the song is too big for a module");
  // Zero filling matters: address table entries of unused numbers are not written later and stay
  // 0.
  std::vector<uint8_t> block(size, 0);

  for (size_t i = 0; i < 30; ++i)
    block[i] = static_cast<uint8_t>(i < header.title.size() ? header.title[i] : 0);
  block[0x1e] = static_cast<uint8_t>(header.speed);
  block[0x1f] = static_cast<uint8_t>(header.fpj);

  for (int l = 0; l < lines; ++l) {
    const SongLineSource& line = song.lines[l];
    for (int c = 0; c < kChannels; ++c) {
      const SongEntry& entry = line.channels[c];
      const int pattern = entry.pattern < 0 ? empty_pattern : entry.pattern;
      if (entry.pattern >= 0) {
        const TmcPatternStream& stream = streams[entry.pattern];
        // A transposition belongs to the song line, so the same pattern may fit in one place and
        // fail in another. The lowest and highest notes recorded by the encoder are enough to
        // check it without reading the rows again.
        CheckTransposedNotes(file.path, line.line, c, entry.pattern, stream.lowest_note,
                             stream.highest_note, entry.transpose, 1, 63);
      }
      uint8_t* bytes = &block[kSongTable + 16 * l];
      // Channels are stored in reverse, two bytes each: channel 0 takes bytes 14 and 15, channel 7
      // bytes 0 and 1. A transposition of -3 becomes 0xfd.
      bytes[14 - 2 * c] = static_cast<uint8_t>(entry.transpose);
      bytes[15 - 2 * c] = static_cast<uint8_t>(pattern);
    }
  }
  uint8_t* end_line = &block[kSongTable + 16 * lines];
  // 0xff in the pattern bytes marks the end line; the transpose byte of channel 0 then holds the
  // position to continue from.
  for (int c = 0; c < kChannels; ++c) end_line[15 - 2 * c] = 0xff;
  end_line[14] = static_cast<uint8_t>(song.end_position);

  // Advances by the same amounts that were summed into size, so the last stream ends exactly at
  // the end of the block.
  int at = instruments_at;
  for (const auto& [number, instrument] : instruments) {
    std::copy(instrument.record.begin(), instrument.record.end(), block.begin() + at);
    PutAddress(block, 0x20, 0x60, number, at);
    at += 80;
  }
  for (const auto& [number, stream] : streams) {
    std::copy(stream.bytes.begin(), stream.bytes.end(), block.begin() + at);
    PutAddress(block, 0xa0, 0x120, number, at);
    at += static_cast<int>(stream.bytes.size());
  }

  CompiledSong compiled;
  compiled.format = "tmc";
  compiled.bytes = WithLoadHeader(kLoadAddress, block);
  // Works on the bare block, without the load header, and needs the song table, addresses and
  // streams to be in place.
  compiled.length_ms = TmcSongLengthMs(block, kLoadAddress);
  compiled.positions = lines;
  return compiled;
}
