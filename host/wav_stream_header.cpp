/*
 * Builds the header bytes in file order: RIFF, the format chunk, an optional LIST of texts, then
 * the data chunk's head. The texts are gathered in a buffer of their own first, because the LIST
 * size precedes them.
 */
#include "wav_stream_header.h"

namespace {

constexpr uint32_t kUnknownSize = 0xffffffffu;

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  // Lowest byte first, as RIFF requires: 0x12345678 becomes 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutTag(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// An INFO entry: its text and a NUL, padded to an even size as every RIFF chunk is.
void PutInfo(std::vector<uint8_t>& out, const char* id, const std::string& text) {
  if (text.empty()) return;
  PutTag(out, id);
  // The size counts the NUL but not the padding: "abcd" is stored with size 5 and takes 6 bytes.
  Put32(out, static_cast<uint32_t>(text.size() + 1));
  PutTag(out, text);
  out.push_back(0);
  if ((text.size() + 1) % 2 != 0) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> WavStreamHeader(int channels, int sample_rate, const std::string& title,
                                     const std::string& software) {
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, kUnknownSize);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<uint16_t>(channels));
  Put32(out, static_cast<uint32_t>(sample_rate));
  // Bytes per second, with 2 bytes a sample: 44100 Hz in stereo gives 176400.
  Put32(out, static_cast<uint32_t>(sample_rate * channels * 2));
  Put16(out, static_cast<uint16_t>(channels * 2));
  Put16(out, 16);
  std::vector<uint8_t> info;
  PutInfo(info, "INAM", title);
  PutInfo(info, "ISFT", software);
  if (!info.empty()) {
    PutTag(out, "LIST");
    // The 4 is the INFO tag, which belongs to the chunk's contents.
    Put32(out, static_cast<uint32_t>(4 + info.size()));
    PutTag(out, "INFO");
    out.insert(out.end(), info.begin(), info.end());
  }
  PutTag(out, "data");
  Put32(out, kUnknownSize);
  return out;
}
