// A one-line progress bar on standard error, drawn only when standard error is a terminal.
#pragma once
#include <string>

bool ProgressShown();
void DrawProgress(const std::string& label, double fraction);
void EndProgress();
