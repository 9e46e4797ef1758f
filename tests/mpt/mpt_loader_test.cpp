// The loader: signature, image sizes, 0xFF pairs and the addresses they move, relocation,
// the title, and what damaged files do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "golden.h"
#include "mpt_song_writer.h"
#include "mpt_state.h"
#include "owned_mpt_state.h"

namespace {

// Each test builds a song, turns it into file bytes and loads them into s, then looks at the image
// in MPTData and at the tables that point into it. The reference s depends on owned being declared
// first.
class MptLoader : public testing::Test {
 protected:
  OwnedMptState owned;
  MptState& s = *owned;
};

// Reads a low-byte-first address at a byte offset of the image. Instrument addresses start at 0
// and pattern addresses at 0x40, two bytes each.
uint16_t HeaderWord(const MptState& s, int at) {
  return static_cast<uint16_t>(s.MPTData[at] | s.MPTData[at + 1] << 8);
}
// Track addresses are stored split: four low bytes from 0x1C0, then four high bytes from 0x1C4.
uint16_t TrackAddress(const MptState& s, int c) {
  return static_cast<uint16_t>(s.MPTData[0x1C0 + c] | s.MPTData[0x1C4 + c] << 8);
}

// A song with two instruments, two patterns and four tracks, laid out in that order behind
// the tracks, and distinct bytes in each so a misplaced reference shows.
MptSong FourPartSong() {
  MptSong song;
  MptInstrument a;
  a.Steady(0xA1).effect = 0x12;
  MptInstrument b;
  b.Steady(0xA2).effect = 0x34;
  song.instruments[0] = a.Bytes();
  song.instruments[5] = b.Bytes();
  song.patterns[0] = {Instr(0), Note(1), kEmptyStep};
  song.patterns[9] = {Instr(5), Note(2), kEmptyStep};
  // Even tracks play pattern 0 and odd ones pattern 9, each with its own transpose, so swapped
  // tracks can't pass for one another.
  for (int c = 0; c < 4; ++c) song.tracks[c] = {Play(c % 2 ? 9 : 0, c), EndMarker()};
  return song;
}

// Every relocated reference points at the bytes the song wrote for it.
void ExpectReferencesFindTheirParts(const MptState& s, const MptSong& song) {
  for (const auto& [number, bytes] : song.instruments) {
    // The size is checked first, and the ASSERT leaves the helper, so memcmp never reads past the
    // end of a part.
    ASSERT_GE(s.MPTInstrument[number].size, bytes.size());
    EXPECT_EQ(0, std::memcmp(s.MPTInstrument[number].given, bytes.data(), bytes.size()))
        << "instrument " << number;
  }
  for (const auto& [number, bytes] : song.patterns) {
    ASSERT_GE(s.MPTPattern[number].size, bytes.size());
    EXPECT_EQ(0, std::memcmp(s.MPTPattern[number].given, bytes.data(), bytes.size()))
        << "pattern " << number;
  }
  for (int c = 0; c < 4; ++c) {
    for (size_t e = 0; e < song.tracks[c].size(); ++e) {
      // A track entry takes two bytes, the pattern number and then the transpose, so entry e lies
      // at 2e and 2e + 1.
      EXPECT_EQ(ReadBounded(s.MPTTrack[c], 2 * static_cast<uint32_t>(e)), song.tracks[c][e].pattern)
          << "track " << c << " entry " << e;
      EXPECT_EQ(ReadBounded(s.MPTTrack[c], 2 * static_cast<uint32_t>(e) + 1),
                song.tracks[c][e].transpose)
          << "track " << c << " entry " << e;
    }
  }
}

TEST_F(MptLoader, RefusesFilesWithoutSignatureOrHeader) {
  const std::vector<uint8_t> good = BuildMptFile(FourPartSong());
  std::vector<uint8_t> ff_fe = good;
  ff_fe[1] = 0xFE;
  // The load header has 6 bytes (signature, begin and end address) and the song header 458. The
  // last case therefore stops one byte short of the smallest file that loads.
  const std::vector<uint8_t> cases[] = {
      {},                                                          // empty
      {0xFF},                                                      // cut signature
      ff_fe,                                                       // wrong signature
      {0xFF, 0xFF, 0x00, 0x40, 0x10},                              // cut load header
      std::vector<uint8_t>(good.begin(), good.begin() + 6 + 457),  // cut song header
  };
  for (const auto& file : cases) {
    EXPECT_EQ(LoadMptBytes(s, file), -1) << "file of " << file.size() << " bytes";
    // MPTData stays null after each refusal, which is how a state without a song looks.
    EXPECT_EQ(s.MPTData, nullptr);
  }
  EXPECT_EQ(mpt_LoadFile(s, "/nonexistent/song.mpt"), -1);
  EXPECT_EQ(s.MPTData, nullptr);
}

TEST_F(MptLoader, FailedLoadKeepsTheLastSongsFields) {
  ASSERT_EQ(LoadMpt(s, FourPartSong()), 0);
  const int32_t begin = s.MPTBegin, size = s.MPTSize, length = s.MPTSongLengthInMs;
  const std::string name = s.MPTSongName;
  mpt_Free(s);
  std::vector<uint8_t> other = BuildMptFile(FourPartSong());
  // Alters the begin address in the load header, so that storing it before the song header has
  // been read completely would show up in MPTBegin.
  other[2] = 0x77;
  other.resize(100);  // ends inside the song header
  EXPECT_EQ(LoadMptBytes(s, other), -1);
  EXPECT_EQ(s.MPTData, nullptr);
  EXPECT_EQ(s.MPTBegin, begin);
  EXPECT_EQ(s.MPTSize, size);
  EXPECT_EQ(s.MPTSongLengthInMs, length);
  EXPECT_EQ(s.MPTSongName, name);
}

TEST_F(MptLoader, ReadsExactlyTheDeclaredImage) {
  MptSong song = FourPartSong();
  // The end address is inclusive: begin + 0x7FF declares 0x800 bytes.
  song.end_address = static_cast<uint16_t>(song.begin + 0x7FF);
  std::vector<uint8_t> file = BuildMptFile(song);
  file.resize(6 + 0x800, 0x11);
  file.push_back(0x22);  // behind the image: never read
  ASSERT_EQ(LoadMptBytes(s, file), 0);
  EXPECT_EQ(s.MPTSize, 0x800);
  EXPECT_EQ(s.MPTData[0x7FF], 0x11);
  // The byte after the image is still zero, so the 0x22 from the file was not copied.
  EXPECT_EQ(s.MPTData[0x800], 0x00);
}

TEST_F(MptLoader, EndBelowBeginReadsOnlyTheHeader) {
  MptSong song = FourPartSong();
  // An end one below begin gives a size of 0. The 458 bytes of the song header are read all the
  // same, which the tempo in its last byte, 457, shows.
  song.end_address = static_cast<uint16_t>(song.begin - 1);
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(s.MPTSize, 0);
  EXPECT_EQ(s.MPTData[457], song.tempo);
  EXPECT_EQ(s.MPTData[458], 0);  // the first track's first byte stayed unread
}

TEST_F(MptLoader, FillsTheTablesFromTheHeader) {
  MptSong song = FourPartSong();
  song.pattern_length = 17;
  song.tempo = 3;
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(s.MPTBegin, song.begin);
  EXPECT_EQ(s.MPTEnd, song.begin + LayOut(song).size - 1);
  EXPECT_EQ(s.MPTPatternLength, 17);
  EXPECT_EQ(s.MPTTempo, 3);
  // Four tables of 64 notes follow one another from 0xC0 and end right before the track addresses
  // at 0x1C0.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.MPTFreqTable[k], s.MPTData + 0xC0 + 64 * k);
  ExpectReferencesFindTheirParts(s, song);
  // Numbers without a part point to shared empty data rather than to null, so the player can read
  // them like the others.
  EXPECT_EQ(s.MPTInstrument[1].given, MPTEmptyInstrument);
  EXPECT_EQ(s.MPTInstrument[1].size, 48u);
  EXPECT_EQ(s.MPTPattern[1].given, MPTEmptyPattern);
  EXPECT_EQ(s.MPTPattern[1].size, 2u);
}

// Where the pairs go, in offsets of the layout without pairs; the loader must step every
// reference at or behind a pair over its two bytes and leave the ones before it.
struct PairCase {
  const char* what;
  // A function rather than fixed offsets, because the places depend on the layout, which is known
  // only once the test has laid out its song. Lambdas without captures convert to this pointer
  // type.
  std::vector<int> (*pairs)(const MptLayout&);
};
const PairCase kPairCases[] = {
    {"before everything", [](const MptLayout& l) { return std::vector<int>{l.track[0]}; }},
    {"between the tracks", [](const MptLayout& l) { return std::vector<int>{l.track[2]}; }},
    {"right before instrument 5",
     [](const MptLayout& l) { return std::vector<int>{l.instrument.at(5)}; }},
    {"right before pattern 9",
     [](const MptLayout& l) { return std::vector<int>{l.pattern.at(9)}; }},
    {"four 0xFF in a row",
     [](const MptLayout& l) {
       // The same offset twice puts two pairs next to each other; both must be counted for
       // everything from pattern 0 on.
       return std::vector<int>{l.pattern.at(0), l.pattern.at(0)};
     }},
    {"scattered",
     [](const MptLayout& l) {
       // References behind several pairs add up their moves: pattern 9 lies at or behind all three
       // and moves by 6 bytes.
       return std::vector<int>{l.track[1], l.instrument.at(5), l.pattern.at(9)};
     }},
};

TEST_F(MptLoader, PairsMoveTheAddressesAtOrBehindThem) {
  for (const PairCase& test : kPairCases) {
    SCOPED_TRACE(test.what);
    const MptSong plain = FourPartSong();
    MptSong song = plain;
    // The offsets come from the song without pairs, since that is the layout the writer's
    // addresses describe.
    song.ff_pairs = test.pairs(LayOut(plain));
    ASSERT_EQ(LoadMpt(s, song), 0);
    // The declared end doesn't count the pairs, so the image grows by two bytes for each one, and
    // the last parts are still read completely.
    EXPECT_EQ(s.MPTSize, LayOut(plain).size + 2 * static_cast<int>(song.ff_pairs.size()));
    ExpectReferencesFindTheirParts(s, song);
    mpt_Free(s);
  }
}

TEST_F(MptLoader, PairBehindTheDeclaredEndIsNotRead) {
  const MptSong plain = FourPartSong();
  MptSong song = plain;
  // An offset equal to the size puts the pair directly behind the last declared byte, where the
  // loader no longer looks.
  song.ff_pairs = {LayOut(plain).size};
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(s.MPTSize, LayOut(plain).size);
  ExpectReferencesFindTheirParts(s, song);
}

TEST_F(MptLoader, MovedAddressesAreWrittenBackIntoTheHeader) {
  const MptSong plain = FourPartSong();
  const MptLayout layout = LayOut(plain);
  MptSong song = plain;
  song.ff_pairs = {layout.track[2]};  // the pair's first byte lands exactly on track 2
  ASSERT_EQ(LoadMpt(s, song), 0);
  const int b = song.begin;
  // The header inside the image is checked here, not the tables built from it. Tracks 0 and 1 lie
  // before the pair and keep their addresses; the instruments and patterns lie behind all tracks
  // and move.
  EXPECT_EQ(TrackAddress(s, 0), b + layout.track[0]);
  EXPECT_EQ(TrackAddress(s, 1), b + layout.track[1]);
  EXPECT_EQ(TrackAddress(s, 2), b + layout.track[2] + 2);  // offset equal to the pair's: moves
  EXPECT_EQ(TrackAddress(s, 3), b + layout.track[3] + 2);
  EXPECT_EQ(HeaderWord(s, 0), b + layout.instrument.at(0) + 2);
  EXPECT_EQ(HeaderWord(s, 2 * 5), b + layout.instrument.at(5) + 2);
  EXPECT_EQ(HeaderWord(s, 0x40), b + layout.pattern.at(0) + 2);
  EXPECT_EQ(HeaderWord(s, 0x40 + 2 * 9), b + layout.pattern.at(9) + 2);
  EXPECT_EQ(HeaderWord(s, 2 * 1), 0);  // absent parts keep address 0
  EXPECT_EQ(HeaderWord(s, 0x40 + 2), 0);
}

TEST_F(MptLoader, ThreeFFInARowMakeOnePairAndLeaveTheThird) {
  // The first data byte is 0xFF; a pair inserted in front makes FF FF FF.
  MptSong song = FourPartSong();
  // Together with the inserted pair the data part starts FF FF FF 00. The first two bytes form the
  // pair, and the third remains as track 0's pattern number, so the image grows by 2 only.
  song.tracks[0].insert(song.tracks[0].begin(), TrackEntry{0xFF, 0x00});
  song.ff_pairs = {458};
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(s.MPTSize, LayOut(song).size + 2);
  ExpectReferencesFindTheirParts(s, song);
  // And FF FF FF FF are two pairs.
  mpt_Free(s);
  MptSong four = FourPartSong();
  // Now the data starts FF FF FF FF, and the track's own entry is taken for a pair too. Track 0's
  // address moves from 458 to 460 over the first pair, which is where the second one lies, and so
  // on to 462.
  four.tracks[0].insert(four.tracks[0].begin(), TrackEntry{0xFF, 0xFF});
  four.ff_pairs = {458};
  ASSERT_EQ(LoadMpt(s, four), 0);
  EXPECT_EQ(s.MPTSize, LayOut(four).size + 4);
  // The track's own first entry is the second pair, so its address steps over it as well.
  EXPECT_EQ(TrackAddress(s, 0), four.begin + 458 + 4);
  EXPECT_EQ(TrackAddress(s, 1), four.begin + LayOut(four).track[1] + 4);
}

TEST_F(MptLoader, PairAcrossTheHeaderEndIsNone) {
  MptSong song = FourPartSong();
  // Bytes 457 and 458 are both 0xFF, but one belongs to the header and one to the data. Pairs are
  // looked for in the data part alone, so nothing moves and the size stays.
  song.tempo = 0xFF;                                                      // image byte 457
  song.tracks[0].insert(song.tracks[0].begin(), TrackEntry{0xFF, 0x00});  // image byte 458
  ASSERT_EQ(LoadMpt(s, song), 0);
  EXPECT_EQ(s.MPTSize, LayOut(song).size);
  EXPECT_EQ(TrackAddress(s, 0), song.begin + 458);
  ExpectReferencesFindTheirParts(s, song);
}

TEST_F(MptLoader, ShortDataPartLoadsWithoutGrowing) {
  MptSong song = FourPartSong();
  // Declares 0x3001 bytes, far more than the file holds. The size keeps the declared value and the
  // bytes that are missing read as zero.
  song.end_address = static_cast<uint16_t>(song.begin + 0x3000);
  std::vector<uint8_t> file = BuildMptFile(song);
  file.push_back(0xFF);  // a lone 0xFF at the end: the missing bytes must not pair with it
  ASSERT_EQ(LoadMptBytes(s, file), 0);
  EXPECT_EQ(s.MPTSize, 0x3001);
  ExpectReferencesFindTheirParts(s, song);
  EXPECT_EQ(s.MPTData[file.size() - 6 - 1], 0xFF);
  EXPECT_EQ(s.MPTData[file.size() - 6], 0x00);
}

TEST_F(MptLoader, ImageNeverGrowsPastTheBuffer) {
  MptSong song = FourPartSong();
  song.begin = 0x0000;
  // The declared image already fills all 65536 addresses, while the data is mostly pairs that
  // would each ask for two bytes more. The size has to stay at 65536, however many there are.
  song.end_address = 0xFFFF;
  std::vector<uint8_t> file = BuildMptFile(song);
  file.resize(6 + 65536 + 5000, 0xFF);
  ASSERT_EQ(LoadMptBytes(s, file), 0);
  EXPECT_EQ(s.MPTSize, 65536);
  EXPECT_EQ(s.MPTData[65535], 0xFF);
}

TEST_F(MptLoader, TitleIsThePath) {
  const TempSong temp(BuildMptFile(FourPartSong()), ".mpt");
  ASSERT_EQ(mpt_LoadFile(s, temp.name().c_str()), 0);
  EXPECT_EQ(mpt_GetSongName(s), temp.name());
}

TEST_F(MptLoader, LongPathIsCutToTheTitleBuffer) {
  // The process id keeps test runs at the same time from sharing a directory.
  std::string path = "/tmp/kelmar_mpt_long_" + std::to_string(getpid());
  const std::string dir = path + "/" + std::string(200, 'd');
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The length is spread over a directory and a file name because a single name may have at most
  // 255 bytes on common file systems. The whole path is longer than 300 characters, well over the
  // 259 that are kept.
  const std::string file = dir + "/" + std::string(100, 'f') + ".mpt";
  WriteFileBytes(file, BuildMptFile(FourPartSong()));
  // EXPECT instead of ASSERT, so that the files below are removed even when the load fails.
  EXPECT_EQ(mpt_LoadFile(s, file.c_str()), 0);
  EXPECT_EQ(std::string(mpt_GetSongName(s)), file.substr(0, 259));
  // From the inside out, since rmdir removes only empty directories.
  std::remove(file.c_str());
  rmdir(dir.c_str());
  rmdir(path.c_str());
}

TEST_F(MptLoader, FileInfoNameLeavesTheTitle) {
  char title[16] = "untouched";
  // The path doesn't exist, yet the call returns 0 and the buffer keeps its text, so the result
  // says nothing about whether the file can be loaded.
  EXPECT_EQ(mpt_GetFileInfoName("/nonexistent/song.mpt", title), 0);
  EXPECT_STREQ(title, "untouched");
}

TEST_F(MptLoader, FreeTwiceOrWithoutSongDoesNothing) {
  // The first call meets a state that has never held a song. The later pair shows that a second
  // call after a real release changes nothing either.
  mpt_Free(s);
  EXPECT_EQ(s.MPTData, nullptr);
  ASSERT_EQ(LoadMpt(s, FourPartSong()), 0);
  mpt_Free(s);
  mpt_Free(s);
  EXPECT_EQ(s.MPTData, nullptr);
}

}  // namespace
