/*
 * Joins path, line and message into one SourceError and throws it.
 */
#include "source_error.h"

void FailAt(const std::string& path, int line, const std::string& message) {
  if (line > 0) throw SourceError(path + ":" + std::to_string(line) + ": " + message);
  throw SourceError(path + ": " + message);
}
