// Failures of the Windows test host: each failed check prints one line and is counted; the
// host's exit status is non-zero when any check failed.
#pragma once

// Prints "FAIL <what>" when ok is false; returns ok. what is a printf format.
bool Check(bool ok, const char* what, ...) __attribute__((format(printf, 2, 3)));
// Prints a progress line for a finished group of checks.
void ReportGroup(const char* group);
int FailureCount();
