// The one error of the song compiler: a message that names the source file and line.
#pragma once
#include <stdexcept>
#include <string>

class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws SourceError with "path:line: message" (line 0 leaves the line out).
[[noreturn]] void FailAt(const std::string& path, int line, const std::string& message);
