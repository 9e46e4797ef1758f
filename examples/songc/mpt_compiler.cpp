// MPT song image layout: the 458-byte header (addresses, frequency tables, track addresses,
// pattern length and tempo), then instrument records, the four tracks with their end
// markers, and the pattern streams.
#include <map>
#include <set>

#include "compiled_song.h"
#include "instrument_blocks.h"
#include "mpt_freq_tables.h"
#include "mpt_instrument.h"
#include "mpt_pattern.h"
#include "song_length.h"
#include "song_lines.h"
#include "source_error.h"
#include "source_values.h"

namespace {

constexpr int kLoadAddress = 0x2000;
// The last two header bytes are the row count at 0x1c8 and the tempo at 0x1c9, so the first
// instrument record lands at offset 0x1ca, address 0x21ca.
constexpr int kHeaderSize = 0x1ca;
constexpr int kChannels = 4;

// The defaults hold when the source has no 'tempo' or 'rows' directive. Both values are stored as
// single bytes, which is why the parser limits them to 1..255.
struct MptHeader {
  int tempo = 6;
  int rows = 64;
};

MptHeader ReadMptHeader(const SourceFile& file) {
  MptHeader header;
  for (const SourceLine& line : file.directives) {
    const ValueSite site{file.path, line.number};
    const std::string& word = line.tokens[0];
    // 'freq' lines are parsed by ReadMptFreqTables, and 'format' does not affect the header.
    // Skipping them before the size test matters, because a raw table has far more than two
    // tokens.
    if (word == "format" || word == "freq") continue;
    if (line.tokens.size() != 2) FailAt(file.path, line.number, "'" + word + "' takes one value");
    if (word == "tempo") {
      header.tempo = ParseNumber(site, line.tokens[1], 1, 255);
    } else if (word == "rows") {
      header.rows = ParseNumber(site, line.tokens[1], 1, 255);
    } else {
      FailAt(file.path, line.number, "'" + word + "' is not an MPT directive");
    }
  }
  return header;
}

// Stores a 16-bit value low byte first. The caller must keep at + 1 inside the image and the value
// within 0..0xffff.
void PutWord(std::vector<uint8_t>& image, int at, int value) {
  image[at] = static_cast<uint8_t>(value & 0xff);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The loader takes two 0xff bytes in a row in the data part as a segment marker and shifts
// every address behind them, so the data part must hold none.
void CheckNoMarkerPairs(const std::string& path, const std::vector<uint8_t>& image) {
  // Starting one past the first data byte keeps the header out of the comparison: its frequency
  // tables may well hold neighbouring 0xff values.
  for (size_t i = kHeaderSize + 1; i < image.size(); ++i)
    if (image[i - 1] == 0xff && image[i] == 0xff)
      FailAt(path, 0,
             "the song data holds two 0xff bytes in a row at image offset " +
                 std::to_string(i - 1) +
                 ", which a loader takes for a segment marker: change an instrument "
                 "value or a transposition");
}

}  // namespace

// Builds the image in dependency order: tables before instruments, instruments before patterns (a
// row's note number depends on its instrument's base pitch), and all sizes before the buffer is
// allocated. Every check reports through FailAt with the source path.
CompiledSong CompileMpt(const SourceFile& file) {
  const MptHeader header = ReadMptHeader(file);
  const std::array<MptFreqTable, 4> tables = ReadMptFreqTables(file);
  const std::vector<InstrumentSource> instrument_sources = ReadInstruments(file, 31);
  // MPT rows take one volume digit and no speed column, pattern numbers up to 63 and instrument
  // numbers up to 31. These limits match the header's 64 pattern and 32 instrument address slots.
  const std::vector<PatternSource> patterns = ReadPatterns(file, RowDialect{1, false, 63, 31});
  const SongSource song = ReadSong(file, patterns, kChannels);

  std::map<int, MptInstrument> instruments;
  std::map<int, int> base_midi;
  std::set<int> instrument_numbers;
  for (const InstrumentSource& source : instrument_sources) {
    instruments[source.number] = BuildMptInstrument(file.path, source, tables);
    base_midi[source.number] = instruments[source.number].base_midi;
    instrument_numbers.insert(source.number);
  }
  // Both numbers stay undefined, so their header addresses remain zero. The empty pattern stands
  // in for '--' entries, the empty instrument for releases.
  const auto [empty_instrument, empty_pattern] =
      PickEmptyNumbers(file.path, instrument_numbers, 31, patterns, 63);
  if (header.rows > 64)
    for (const SongLineSource& line : song.lines)
      for (const SongEntry& entry : line.channels)
        if (entry.pattern < 0)
          FailAt(file.path, line.line, "'--' stands for 64 empty rows, fewer than the song's");

  // The context keeps references to the path and to base_midi, so both must outlive the encoding
  // loop and base_midi must already be complete.
  const MptPatternContext context{file.path, base_midi, empty_instrument, header.rows};
  std::map<int, MptPatternStream> streams;
  for (const PatternSource& pattern : patterns)
    streams[pattern.number] = EncodeMptPattern(pattern, context);

  const int lines = static_cast<int>(song.lines.size());
  // With 255 lines the end marker sits at position 255, the highest value the 8-bit song position
  // in MptSongLengthMs can reach.
  if (lines > 255) FailAt(file.path, 0, "a track has 255 positions before its end marker at most");
  // Two bytes per position plus two for the end marker: 3 lines give 8 bytes per track and 32 for
  // the four tracks.
  const int track_size = 2 * (lines + 1);
  // This sum must agree with what the copy loops below write, since they index the image without
  // further bounds checks. Two instruments and 3 lines give 458 + 96 + 32 = 586 bytes before the
  // streams.
  size_t size = kHeaderSize + 48 * instruments.size() + kChannels * track_size;
  for (const auto& [number, stream] : streams) size += stream.bytes.size();
  if (kLoadAddress + size > 0x10000) FailAt(file.path, 0, "the song is too big for an image");
  // Zero filling is relied on: an instrument or pattern that is not defined keeps address 0, which
  // the length walk reads as absent.
  std::vector<uint8_t> image(size, 0);

  // The tables fill 0xc0 to 0x1bf, 64 bytes apiece, ending right before the track addresses. An
  // undefined table is written as zeros.
  for (int k = 0; k < 4; ++k)
    std::copy(tables[k].values.begin(), tables[k].values.end(), image.begin() + 0xc0 + 64 * k);
  image[0x1c8] = static_cast<uint8_t>(header.rows);
  image[0x1c9] = static_cast<uint8_t>(header.tempo);

  // The write offset is shared by the three loops that follow, so their order fixes the layout,
  // and each address is taken before the offset moves on.
  int at = kHeaderSize;
  for (const auto& [number, instrument] : instruments) {
    std::copy(instrument.record.begin(), instrument.record.end(), image.begin() + at);
    // The slot depends on the instrument number, not on the order of writing: if number 5 is the
    // first record, bytes 10 and 11 become 0xca and 0x21.
    PutWord(image, 2 * number, kLoadAddress + at);
    at += 48;
  }
  for (int c = 0; c < kChannels; ++c) {
    const int address = kLoadAddress + at;
    // Track addresses are split into four low bytes and then four high bytes, unlike the low/high
    // pairs used for instruments and patterns.
    image[0x1c0 + c] = static_cast<uint8_t>(address & 0xff);
    image[0x1c4 + c] = static_cast<uint8_t>(address >> 8);
    for (const SongLineSource& line : song.lines) {
      const SongEntry& entry = line.channels[c];
      if (entry.pattern >= 0) {
        // The lookup cannot add an entry, because ParseEntry only yields numbers of patterns that
        // were read, and each of those has been encoded.
        const MptPatternStream& stream = streams[entry.pattern];
        CheckTransposedNotes(file.path, line.line, c, entry.pattern, stream.lowest_note,
                             stream.highest_note, entry.transpose, 0, 63);
      }
      // Pattern numbers stay below 0x40, so none can be mistaken for the end marker.
      image[at++] = static_cast<uint8_t>(entry.pattern < 0 ? empty_pattern : entry.pattern);
      // The cast keeps the low eight bits, so a transposition of -3 is stored as 0xfd.
      image[at++] = static_cast<uint8_t>(entry.transpose);
    }
    // The end marker takes a position of its own: 0x40 in the pattern byte, then the position
    // given with 'end'.
    image[at++] = 0x40;
    image[at++] = static_cast<uint8_t>(song.end_position);
  }
  for (const auto& [number, stream] : streams) {
    std::copy(stream.bytes.begin(), stream.bytes.end(), image.begin() + at);
    // Pattern addresses start at 0x40, two bytes each, so pattern 63 uses 0xbe and 0xbf, just
    // below the frequency tables.
    PutWord(image, 0x40 + 2 * number, kLoadAddress + at);
    at += static_cast<int>(stream.bytes.size());
  }
  CheckNoMarkerPairs(file.path, image);

  CompiledSong compiled;
  compiled.format = "mpt";
  compiled.bytes = WithLoadHeader(kLoadAddress, image);
  // The length is measured on the bare image, since its offsets would be wrong once a file header
  // stood in front.
  compiled.length_ms = MptSongLengthMs(image, kLoadAddress);
  compiled.positions = lines;
  return compiled;
}
