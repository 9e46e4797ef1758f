/*
 * Redraws one terminal line in place: each draw returns to its start and erases what a longer
 * earlier label left, and ending wipes it for ordinary messages.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr int kBarWidth = 30;
}

bool ProgressShown() {
  return isatty(STDERR_FILENO) != 0;
}

void DrawProgress(const std::string& label, double fraction) {
  if (!ProgressShown()) return;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  // Rounded down: 0.99 fills 29 of 30.
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  std::fprintf(stderr, "\r[%s] %3d%% %s\x1b[K", bar.c_str(), static_cast<int>(fraction * 100),
               label.c_str());
  std::fflush(stderr);
}

void EndProgress() {
  if (!ProgressShown()) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
}
