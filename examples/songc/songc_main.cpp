// songc: turns a song source (.tmcs, .mpts) into a TMC or MPT song file.
//
//   songc SOURCE -o OUTPUT     compile, and print the song's length
//   songc --check SOURCE FILE  compile and compare with FILE; exit 1 when they differ
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "compiled_song.h"
#include "source_error.h"

namespace {

// Binary mode keeps the bytes as they are on disk, which --check needs for its comparison. CRLF
// line ends therefore reach ReadSource, which strips the '\r' itself.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Returns 2, so that a caller can tell a wrong command line from a failure or a difference, which
// exit with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: songc SOURCE -o OUTPUT\n"
               "       songc --check SOURCE FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::string(argv[1]) == "--check";
  const bool compile = argc == 4 && std::string(argv[2]) == "-o";
  if (!check && !compile) return Usage();
  // When both forms match, as in "--check -o FILE", the check form wins and "-o" is taken as the
  // source path.
  const std::string source = check ? argv[2] : argv[1];
  const std::string target = argv[3];
  std::string text;
  if (!ReadFile(source, text)) {
    std::fprintf(stderr, "songc: cannot read %s\n", source.c_str());
    return 1;
  }
  CompiledSong song;
  try {
    song = CompileSongSource(source, text);
  } catch (const SourceError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  // One string serves both modes, so --check compares exactly the bytes that -o would write.
  const std::string made(song.bytes.begin(), song.bytes.end());
  if (check) {
    std::string existing;
    if (!ReadFile(target, existing)) {
      std::fprintf(stderr, "songc: cannot read %s\n", target.c_str());
      return 1;
    }
    if (existing != made) {
      std::fprintf(stderr, "songc: %s differs from what %s makes\n", target.c_str(),
                   source.c_str());
      return 1;
    }
    std::printf("%s matches %s\n", target.c_str(), source.c_str());
    return 0;
  }
  // A failed open leaves the stream in a failed state, so the single test after the write reports
  // that case too.
  std::ofstream out(target, std::ios::binary);
  out.write(made.data(), static_cast<std::streamsize>(made.size()));
  if (!out) {
    std::fprintf(stderr, "songc: cannot write %s\n", target.c_str());
    return 1;
  }
  // The padding keeps leading zeros of the milliseconds: 61005 ms prints as 61.005 s.
  std::printf("%s: %s, %d positions, %zu bytes, %lld.%03lld s\n", target.c_str(),
              song.format.c_str(), song.positions, song.bytes.size(),
              static_cast<long long>(song.length_ms / 1000),
              static_cast<long long>(song.length_ms % 1000));
  return 0;
}
