/*
 * Loads a file whole into memory and then picks values out of the bytes: a chunk walk finds the
 * samples of a WAV file, and a small text search finds the fields of an info file. The JSON
 * reading is no general parser: it looks for a quoted key, steps past the colon and reads the
 * value from there. Failures are reported through the bool result alone.
 */
#include "golden_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A file that can't be opened gives false and an empty vector; an existing empty file gives true.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes) {
  bytes.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<char>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and the close counts too, because buffered bytes
  // may reach the disk only then.
  return std::fclose(file) == 0 && written;
}

namespace {

uint32_t Little32(const char* bytes) {
  uint32_t value = 0;
  // Works from the highest byte down: 44 AC 00 00 gives 0xAC44, 44100. The cast keeps a char above
  // 0x7F from being sign-extended into the higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

}  // namespace

bool ReadWavData(const std::string& path, std::vector<char>& data) {
  data.clear();
  std::vector<char> file;
  if (!ReadWholeFile(path, file) || file.size() < 12) return false;
  if (std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    return false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const size_t size = Little32(file.data() + at + 4);
    const size_t body = at + 8;
    if (std::memcmp(file.data() + at, "data", 4) == 0) {
      // The loop condition guarantees body <= file.size(), so the subtraction can't wrap, whereas
      // body + size could where size_t has 32 bits.
      if (size > file.size() - body) return false;
      data.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                  file.begin() + static_cast<std::ptrdiff_t>(body + size));
      return true;
    }
    if (size > file.size() - body) return false;
    // RIFF chunks are padded to an even length: a 5-byte chunk with its body at 20 puts the next
    // header at 26.
    at = body + size + (size & 1);
  }
  return false;
}

namespace {

// The text after "key": in a one-line JSON object; null when the key is absent.
const char* ValueOf(const std::string& json, const char* key) {
  const std::string quoted = std::string("\"") + key + "\"";
  size_t at = json.find(quoted);
  if (at == std::string::npos) return nullptr;
  at = json.find(':', at + quoted.size());
  if (at == std::string::npos) return nullptr;
  ++at;
  while (at < json.size() && json[at] == ' ') ++at;
  // Points into json's own buffer, so it is valid only while that string lives unchanged.
  return json.c_str() + at;
}

bool ParseJsonString(const char* text, std::string& value) {
  value.clear();
  if (*text != '"') return false;
  for (++text; *text != '"'; ++text) {
    if (*text == '\0') return false;
    if (*text != '\\') {
      value += *text;
      continue;
    }
    ++text;
    switch (*text) {
      case 'b':
        value += '\b';
        break;
      case 'f':
        value += '\f';
        break;
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case 'u': {
        char digits[5] = {};
        for (int i = 0; i < 4; ++i) {
          if (text[1 + i] == '\0') return false;
          digits[i] = text[1 + i];
        }
        const long code = std::strtol(digits, nullptr, 16);
        if (code > 0xFF) return false;  // titles are Latin-1
        value += static_cast<char>(code);
        text += 4;
        break;
      }
      case '\0':
        return false;
      default:
        value += *text;
        break;  // \" \\ \/
    }
  }
  return true;
}

}  // namespace

bool ReadSongInfo(const std::string& path, SongInfo& info) {
  std::vector<char> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  const std::string json(bytes.begin(), bytes.end());
  const char* title = ValueOf(json, "title");
  const char* length = ValueOf(json, "length_ms");
  const char* chips = ValueOf(json, "chips");
  if (title == nullptr || length == nullptr || chips == nullptr) return false;
  // atoi stops at the comma or brace after the number, so the rest of the object does no harm.
  info.length_ms = std::atoi(length);
  info.chips = std::atoi(chips);
  return ParseJsonString(title, info.title);
}
