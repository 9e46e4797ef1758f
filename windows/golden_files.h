// Reading the expected results: WAV sample data and the fields of a song's info file.
#pragma once
#include <string>
#include <vector>

bool ReadWholeFile(const std::string& path, std::vector<char>& bytes);
// The bytes of the WAV file's "data" chunk; false when the file is missing or not a RIFF WAVE.
bool ReadWavData(const std::string& path, std::vector<char>& data);
bool WriteWholeFile(const std::string& path, const std::vector<char>& bytes);

struct SongInfo {
  std::string title;  // 8-bit bytes, each the Latin-1 character of the JSON text
  int length_ms;
  int chips;
};
// Reads the "title", "length_ms" and "chips" of a song's one-line JSON info file.
bool ReadSongInfo(const std::string& path, SongInfo& info);
