// How songc encodes pattern rows, instruments, song lines and frequency tables: each case a
// few rows of source and the bytes the players will read.
#include <gtest/gtest.h>

#include <numeric>

#include "mpt_freq_tables.h"
#include "songc_fixture.h"

namespace {

// A case's source rows and the bytes its pattern's stream must begin with; whatever follows those
// bytes is not compared.
struct RowCase {
  const char* name;
  const char* rows;
  std::vector<uint8_t> bytes;
};

TEST(SongcTmcRows, EncodeAsTheTmcPatternStream) {
  // Here 0x80 + n selects instrument n and 0xc0 + n stands for n + 1 empty rows. The merged case
  // fills the pattern: 0xd3 is 20 rows, the note one and 0xea 43, together 64. Bit 0x40 on a note,
  // or 0x40 alone, brings a speed byte, in which 0 is a break.
  const RowCase cases[] = {
      {"note, instrument, then 63 empty rows", "C-3 01", {0x81, 0x01, 0x00, 0xfe}},
      {"two-digit volume", "C-3 01 v3c", {0x81, 0x01, 0x3c, 0xfe}},
      {"one-digit volume for both outputs", "C-3 01 v5", {0x81, 0x01, 0x55, 0xfe}},
      {"volume carries to later notes", "C-3 01 v30\nD-3", {0x81, 0x01, 0x30, 0x03, 0x30, 0xfd}},
      {"note with speed", "C-3 01 s03", {0x81, 0x41, 0x03, 0x00, 0xfe}},
      {"speed alone", "--- s03", {0x40, 0x03, 0xfe}},
      {"speed with volume", "--- v20 s03", {0x40, 0x83, 0x20, 0xfe}},
      {"break alone ends the stream", "--- brk", {0x40, 0x00}},
      {"note with break", "C-4 01 brk", {0x81, 0x4d, 0x00, 0x00}},
      {"volume alone", "--- v40", {0x00, 0x40, 0xfe}},
      {"instrument alone on an empty row", "--- 01", {0x81, 0xff}},
      {"empty rows merge", "--- *20\nC-3 01", {0xd3, 0x81, 0x01, 0x00, 0xea}},
      {"release selects an absent instrument",
       "C-3 01\n===\nC-3",
       {0x81, 0x01, 0x00, 0xbf, 0x01, 0x00, 0x81, 0x01, 0x00, 0xfc}},
      {"a whole empty pattern", "--- *64", {0xff}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledSong song = Compile("t.tmcs", TmcSource(c.rows));
    // The case's length decides how many bytes are fetched; a stream that would run past the file
    // comes back empty and fails here.
    EXPECT_EQ(TmcPatternBytes(song, 0, c.bytes.size()), c.bytes);
  }
}

TEST(SongcMptRows, EncodeAsTheMptPatternStream) {
  // Here 0x40 + n selects an instrument and 0x80 + n sets the rows that pass after a note or 0xfe.
  // That count starts at 0 and holds until changed: in the second case the first note needs none,
  // and 0x8e rests the second for 14 rows, 1 + 1 + 14 = 16.
  const RowCase cases[] = {
      {"note resting over the 15 rows after it", "C-3 01", {0x41, 0x8f, 0x01}},
      {"rest count only when it changes", "C-3 01\nC-3", {0x41, 0x01, 0x8e, 0x01}},
      {"volume before the note", "C-3 01 v5", {0x41, 0x8f, 0xc5, 0x01}},
      {"empty rows first", "--- *3\nC-3 01", {0x82, 0xfe, 0x41, 0x8c, 0x01}},
      {"release before any instrument is a bare note", "===", {0x8f, 0x00}},
      {"release after an instrument picks an absent one",
       "C-3 01\n===",
       {0x41, 0x01, 0x5f, 0x8e, 0x00}},
      {"break", "C-3 01\n--- brk", {0x41, 0x01, 0xe0}},
      {"instrument column on an empty row", "--- 01\nC-3", {0xfe, 0x41, 0x8e, 0x01}},
      {"a whole empty pattern", "", {0x8f, 0xfe}},
      {"note 0 lies a semitone below the base", "B-2 01", {0x41, 0x8f, 0x00}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledSong song = Compile("t.mpts", MptSource(c.rows));
    EXPECT_EQ(MptPatternBytes(song, 0, c.bytes.size()), c.bytes);
  }
}

TEST(SongcTmcLayout, HeaderSongTableAndInstrumentRecord) {
  const std::string extra =
      "instrument 2 b\n"
      "  env AF8* C12/1=$30x2 8F0/7=-3\n"
      "  arp 0 12 7 speed 3 back\n"
      "  effect vibrato -2 delay 5 tempo 4\n"
      "  table 2\n  filter 7\n  audctl $50 alt $28\n  decay 6 9\n"
      "title \"Name\"\nspeed 4\nfpj 2\n";
  const CompiledSong song =
      Compile("t.tmcs", TmcSource("C-3 01", extra, "p+5 -- -- -- -- -- -- p+2"));
  const std::vector<uint8_t>& b = song.bytes;
  // The load header, the song header, two lines of 16 bytes and two instruments of 80; asserted
  // because the raw pointers below have no bounds check.
  ASSERT_GT(b.size(), 6u + 0x1a0 + 32 + 160);
  const uint8_t* block = &b[6];
  EXPECT_EQ(std::string(block, block + 30), "Name" + std::string(26, '\0'));
  EXPECT_EQ(block[0x1e], 4);
  EXPECT_EQ(block[0x1f], 2);
  // Line 0: channel 0 at bytes 14-15, channel 7 at bytes 0-1; the empty pattern is 127.
  const uint8_t* line = block + 0x1a0;
  // Channel c keeps its transposition at 14 - 2c and its pattern at 15 - 2c.
  EXPECT_EQ(line[14], 5);
  EXPECT_EQ(line[15], 0);
  EXPECT_EQ(line[0], 2);
  EXPECT_EQ(line[1], 0);
  EXPECT_EQ(line[13], 127);
  // The end line, then instrument 1 right behind it.
  const uint8_t* end = block + 0x1b0;
  for (int c = 0; c < 8; ++c) EXPECT_EQ(end[15 - 2 * c], 0xff);
  // Low and high address bytes lie in separate tables. The block loads at 0x3000, and 0x1c0 is the
  // 0x1a0 header plus two lines.
  EXPECT_EQ(block[0x20 + 1] | block[0x60 + 1] << 8, 0x3000 + 0x1c0);
  const uint8_t* r = block + 0x1c0 + 80;  // instrument 2
  EXPECT_EQ(block[0x20 + 2] | block[0x60 + 2] << 8, 0x3000 + 0x1c0 + 80);
  // Three bytes a step: the second holds the third digit, the command from bit 4 and the star in
  // bit 7. So C12/1=$30 gives 0xc1, 0x10 | 2 = 0x12 and 0x30, twice for x2.
  const std::vector<uint8_t> steps(r, r + 12);
  EXPECT_EQ(steps, (std::vector<uint8_t>{0xaf, 0x88, 0x00, 0xc1, 0x12, 0x30, 0xc1, 0x12, 0x30, 0x8f,
                                         0x70, 0xfd}));
  // Missing steps repeat the last one's sound without its command.
  EXPECT_EQ(r[3 * 20], 0x8f);
  // Step 20 is the last one: 21 steps of 3 bytes end at 0x3f, where the arpeggio begins.
  EXPECT_EQ(r[3 * 20 + 1], 0x00);
  EXPECT_EQ(r[3 * 20 + 2], 0x00);
  EXPECT_EQ(r[0x3f], 0);
  EXPECT_EQ(r[0x40], 12);
  EXPECT_EQ(r[0x41], 7);
  // Bit 7 is "back"; the three notes and the speed of 3 are each stored less one.
  EXPECT_EQ(r[0x4f], 0x80 | 2 << 4 | 2);
  EXPECT_EQ(r[0x47], 7);
  EXPECT_EQ(r[0x48], 0x50);
  EXPECT_EQ(r[0x49], 0x28);
  EXPECT_EQ(r[0x4a], 6);
  EXPECT_EQ(r[0x4b], 9);
  // The depth -2 is a sign bit and a magnitude, unlike the step value -3 above, which is the byte
  // 0xfd.
  EXPECT_EQ(r[0x4c], 0x80 | 0x10 | 2);
  EXPECT_EQ(r[0x4d], 5);
  EXPECT_EQ(r[0x4e], 2 << 6 | 4);
}

TEST(SongcMptLayout, HeaderTracksAndInstrumentRecord) {
  const std::string extra =
      "instrument 2 b\n"
      "  env CF/1=$30 AE/2=$30 8D/7=$0f A9/3=12 A8\n"
      "  filter 5\n  audctl $04\n  effect 6 3 delay 8\n  table 1\n  decay 2\n  arp 0 4 7\n"
      "freq 1 buzz C-1\ntempo 5\n";
  const CompiledSong song = Compile("t.mpts", MptSource("C-3 01", extra, "p+2 -- -- p"));
  const std::vector<uint8_t>& b = song.bytes;
  const uint8_t* image = &b[6];
  EXPECT_EQ(image[0x1c8], 16);
  EXPECT_EQ(image[0x1c9], 5);
  // Channel 0's track: pattern 0 transposed by 2, then the end marker.
  const size_t track0 = (image[0x1c0] | image[0x1c4] << 8) - 0x2000u;
  EXPECT_EQ(image[track0], 0);
  EXPECT_EQ(image[track0 + 1], 2);
  EXPECT_EQ(image[track0 + 2], 0x40);
  const size_t track1 = (image[0x1c1] | image[0x1c5] << 8) - 0x2000u;
  EXPECT_EQ(image[track1], 63);  // the empty pattern: a number without an address
  EXPECT_EQ(image[0x40 + 2 * 63] | image[0x41 + 2 * 63], 0);
  const size_t at = (image[2 * 2] | image[2 * 2 + 1] << 8) - 0x2000u;
  // Two bytes a step, the second being slot * 32 + command: 8D/7 with its value in slot 2 gives
  // 0x40 | 7 = 0x47. The first two steps share slot 1, since both use $30.
  const uint8_t* r = image + at;
  // Slot 0 holds the filter offset; the command values take slots 1 and up.
  EXPECT_EQ((std::vector<uint8_t>(r, r + 10)),
            (std::vector<uint8_t>{0xcf, 0x21, 0xae, 0x22, 0x8d, 0x47, 0xa9, 0x63, 0xa8, 0x00}));
  // Offset 0x1e is step 15, filled by repeating the last step given.
  EXPECT_EQ(r[0x1e], 0xa8);
  EXPECT_EQ(r[0x20], 0x63);
  EXPECT_EQ(r[0x21], 1 << 4 | 2);
  EXPECT_EQ(r[0x22], 2);
  EXPECT_EQ(r[0x23], 0x04);
  EXPECT_EQ((std::vector<uint8_t>(r + 0x24, r + 0x28)), (std::vector<uint8_t>{0, 4, 7, 0}));
  EXPECT_EQ((std::vector<uint8_t>(r + 0x28, r + 0x2d)),
            (std::vector<uint8_t>{5, 0x30, 0x0f, 12, 0}));
}

TEST(SongcFreqTables, EqualTemperedDividersAtTheEmulatedClock) {
  // 63337 Hz / (2 x 72) = 439.8 Hz; C-3 is the TMC table's first note, 0xf1.
  EXPECT_EQ(PureDivider(440.0), 71);
  EXPECT_EQ(PureDivider(130.81), 0xf1);
  // The buzz at 55 Hz: 63337 / (15 x 77) = 54.8 Hz, with 77 prime to 15.
  EXPECT_EQ(BuzzDivider(55.0), 76);
  // The period, divider + 1, must share no factor with the 15-step noise sequence: a period of 75
  // would meet the same step each time and give no tone, while 77 passes through all 15.
  for (double hz = 20; hz < 2000; hz *= 1.05) EXPECT_EQ(std::gcd(BuzzDivider(hz) + 1, 15), 1);

  const CompiledSong song = Compile("t.mpts", MptSource(
                                                  "C-3 01", "freq 2 raw C-3 " + [] {
                                                    std::string values;
                                                    // Entry n holds n, so a value read back shows which
                                                    // index it came from.
                                                    for (int n = 0; n < 64; ++n)
                                                      values += std::to_string(n) + " ";
                                                    return values;
                                                  }()));
  const uint8_t* image = &song.bytes[6];
  // Tables are 64 bytes each from 0xc0, and entry 0 is the semitone below the base, which puts C-3
  // at 1 and C-4 at 13.
  EXPECT_EQ(image[0xc0 + 1], 0xf1);   // table 0, pure from C-3
  EXPECT_EQ(image[0xc0 + 13], 0x78);  // C-4, as in the TMC table
  EXPECT_EQ(image[0x140 + 37], 37);   // table 2, raw
}

}  // namespace
