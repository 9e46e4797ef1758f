// Whether what a command printed reached standard output: a full disk or a failing device shows
// only when the last of it is flushed, after the command has returned.
#pragma once

// The command's exit status, or 1 with one line on standard error saying why standard output
// could not be written.
int WithStandardOutputChecked(int status);
