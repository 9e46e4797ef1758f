#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text_format.h"

int WithStandardOutputChecked(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::ferror(stdout) == 0) return status;
  // An earlier flush that failed leaves only the stream's error flag behind.
  ReportError("standard output", flushed || errno == 0 ? "a write failed" : std::strerror(errno));
  return status == 0 ? 1 : status;
}
