/*
 * Computes playing time by stepping through a compiled TMC or MPT song row by row, without sound.
 * Both walks keep a read position and a count of remaining empty rows for each channel, read
 * stream bytes when a row begins, and stop at an end entry in the song data. At and Resolve turn
 * stored addresses into block offsets and keep reads inside the data.
 */
#include "song_length.h"

#include <array>

namespace {

// Reading outside the data gives 0xff, which both walks understand: it ends a song in the track
// data and ends the row in a stream, so a bad offset cannot keep the inner loops running.
uint8_t At(const std::vector<uint8_t>& bytes, long index) {
  return index >= 0 && index < static_cast<long>(bytes.size()) ? bytes[index] : 0xff;
}

// Joins the bytes at two offsets into an address and makes it relative to the block. Address 0
// means no data and gives -1.
long Resolve(const std::vector<uint8_t>& bytes, int low, int high, int load_address) {
  const int address = At(bytes, low) | At(bytes, high) << 8;
  return address == 0 ? -1 : address - load_address;
}

}  // namespace

int64_t TmcSongLengthMs(const std::vector<uint8_t>& block, int load_address) {
  long lowest = 0xffff;
  for (int i = 0; i < 64; ++i) {
    const long at = Resolve(block, 0x20 + i, 0x60 + i, load_address);
    // The lowest of the 64 addresses marks where the song lines stop, since they fill the space
    // from 0x1a0 up to it.
    if (at >= 0 && at < lowest) lowest = at;
  }
  // A line takes 16 bytes, so a lowest offset of 0x1e0 means 4 lines.
  const long song_length = (lowest - 0x1a0) >> 4;
  const int fpj = block[0x1f];
  // Tempo counts player calls per row, with fpj calls in each 20 ms frame.
  int tempo = (block[0x1e] + 1) * fpj;
  int to_tempo = 0, pattern_pos = 0;
  long song_pos = 0;
  std::array<long, 8> pos{};
  std::array<int, 8> empty{};
  int64_t calls = 0;
  for (;;) {
    if (to_tempo == 0) {
      const long line = 0x1a0 + 16 * song_pos;
      bool end = false;
      for (int c = 0; c < 8; ++c) end = end || (At(block, line + 15 - 2 * c) & 0x80) != 0;
      if (end || song_pos >= song_length) break;
      // Channels are read from 7 down to 0, so when two set the tempo in the same row, the lower
      // channel's value stands.
      for (int c = 7; c >= 0; --c) {
        if (empty[c] > 0) {
          --empty[c];
          continue;
        }
        const int number = At(block, line + 15 - 2 * c);
        const long stream = Resolve(block, 0xa0 + number, 0x120 + number, load_address);
        for (;;) {
          // A missing stream acts as 0xff, which rests the channel for this row and 63 more.
          const uint8_t b = stream < 0 ? 0xff : At(block, stream + pos[c]++);
          if (b >= 0xc0) {
            empty[c] = b & 0x3f;
            break;
          }
          if (b >= 0x80) continue;
          if (b < 0x40) {
            ++pos[c];
            break;
          }
          const uint8_t t = At(block, stream + pos[c]++);
          // The command has a further byte when its low bits are non-zero or the top bit of its
          // parameter is set; it must be skipped to stay in step with the stream.
          if (b > 0x40 || (t & 0x80) != 0) ++pos[c];
          if ((t & 0x7f) != 0) {
            tempo = fpj * ((t & 0x7f) + 1);
          } else {
            // Pushes the row counter past 63, so the line ends after this row while the remaining
            // channels are still read.
            pattern_pos = 64;
          }
          break;
        }
      }
    }
    if (to_tempo == 0 && ++pattern_pos > 63) {
      pattern_pos = 0;
      pos.fill(0);
      empty.fill(0);
      ++song_pos;
    }
    if (++to_tempo >= tempo) to_tempo = 0;
    ++calls;
  }
  // Dividing last keeps the precision: 96 calls at 2 per frame are 48 frames, or 960 ms.
  return calls * 20 / fpj;
}

int64_t MptSongLengthMs(const std::vector<uint8_t>& image, int load_address) {
  std::array<long, 4> track{};
  for (int c = 0; c < 4; ++c) track[c] = Resolve(image, 0x1c0 + c, 0x1c4 + c, load_address);
  const int length = image[0x1c8];
  const int tempo = image[0x1c9];
  std::array<long, 4> pos{};
  std::array<int, 4> empty_number{}, empty_counter{};
  // The byte width is deliberate for song_pos, whose wrap to 0 is tested below.
  uint8_t tempo_counter = 0, song_pos = 0, row = 0;
  int64_t total = 0;
  for (;;) {
    if (tempo_counter == 0) {
      bool end = false;
      // The end is tested on all tracks before any row is read, so the marker itself adds no time.
      for (int c = 0; c < 4; ++c) end = end || At(image, track[c] + 2 * song_pos) >= 0x40;
      if (end) break;
      for (int c = 3; c >= 0; --c) {
        if (empty_counter[c] != 0) {
          --empty_counter[c];
          continue;
        }
        const int number = At(image, track[c] + 2 * song_pos);
        const long stream = Resolve(image, 0x40 + 2 * number, 0x41 + 2 * number, load_address);
        for (;;) {
          // A missing pattern is played as the bytes 0xbf, 0xfe: a rest count of 63, then an empty
          // row, 64 rows in total.
          const uint8_t b =
              stream < 0 ? (pos[c]++ == 0 ? 0xbf : 0xfe) : At(image, stream + pos[c]++);
          // Sets the rest count for later events but ends no row, so reading goes on to the next
          // byte.
          if (b >= 0x80 && b < 0xc0) empty_number[c] = b - 0x80;
          if (b >= 0xe0 && b < 0xf0) {
            // With 64 rows this sets row to 63, and the increment below then moves on to the next
            // song position.
            row = static_cast<uint8_t>(length - 1);
            break;
          }
          if (b < 0x40 || b >= 0xf0) {
            empty_counter[c] = empty_number[c];
            break;
          }
        }
      }
      if (++row >= length) {
        ++song_pos;
        row = 0;
        pos.fill(0);
        empty_number.fill(0);
        empty_counter.fill(0);
        if (song_pos == 0) break;  // a song without an end marker: stop after one round
      }
      // The counter must reach 0 before the next row, so tempo 6 gives 6 frames, 120 ms per row.
      tempo_counter = static_cast<uint8_t>(tempo);
    }
    --tempo_counter;
    total += 20;
  }
  return total;
}
