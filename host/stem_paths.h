// Where --stems puts the file of each voice: beside the render's output, named after it with the
// voice's name before the extension (out/song.flac gives out/song.L1.flac, ...), so that a
// folder of renders lists each song's stems next to its mix.
#pragma once
#include <string>

#include "output_formats.h"

// The stem of the voice named voice_name for the output path written in format: the output's
// extension is kept as it is written when it names the format (.WAV, .oga), and the format's
// own name is added otherwise (song.out --format flac gives song.out.L1.flac).
std::string StemPath(const std::string& output, const OutputFormat& format,
                     const std::string& voice_name);
