// libsndfile and libsamplerate, loaded on first use rather than linked: only a render that
// writes a file pays for them and for the codec libraries libsndfile pulls in (FLAC, Vorbis,
// Opus, LAME, mpg123), so `info`, `regs` and `play` start without them.
#pragma once
#include <samplerate.h>
#include <sndfile.h>

#include <string>

struct SndfileFunctions {
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_open_virtual) open_virtual;
  decltype(&sf_writef_short) writef_short;
  decltype(&sf_writef_float) writef_float;
  decltype(&sf_close) close;
  decltype(&sf_set_string) set_string;
  decltype(&sf_command) command;
  decltype(&sf_strerror) strerror;
  decltype(&sf_error) error;
  decltype(&sf_format_check) format_check;
  decltype(&sf_version_string) version_string;
};
extern SndfileFunctions Sndfile;

struct SamplerateFunctions {
  decltype(&src_new) create;
  decltype(&src_process) process;
  decltype(&src_delete) destroy;
  decltype(&src_strerror) strerror;
  decltype(&src_short_to_float_array) short_to_float;
};
extern SamplerateFunctions Samplerate;

// Each loads its library once; false with the reason in error when it is missing or lacks
// an operation.
bool LoadSndfile(std::string& error);
bool LoadSamplerate(std::string& error);
