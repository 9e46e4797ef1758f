/*
 * Keeps one running count of failures and, as each group ends, compares it with the count at the
 * end of the previous group, so a group is marked BAD only for its own failures.
 */
#include "check.h"

#include <cstdarg>
#include <cstdio>

namespace {
int Failures = 0;
int FailuresAtLastGroup = 0;
}  // namespace

bool Check(bool ok, const char* what, ...) {
  if (ok) return true;
  ++Failures;
  va_list arguments;
  va_start(arguments, what);
  std::fputs("FAIL ", stdout);
  std::vfprintf(stdout, what, arguments);
  std::fputc('\n', stdout);
  va_end(arguments);
  std::fflush(stdout);
  return false;
}

void ReportGroup(const char* group) {
  std::printf("%s %s\n", Failures == FailuresAtLastGroup ? "ok  " : "BAD ", group);
  std::fflush(stdout);
  FailuresAtLastGroup = Failures;
}

int FailureCount() {
  return Failures;
}
