// A render of several songs on library songs: up to N at once, each on a thread of this
// process, the bytes of every file those of the song rendered alone (each song has its own
// generator). Whatever order the songs finish in, their lines on standard error come in the
// order of the songs, as a render one by one prints them; one song's failure never stops the
// others. The threads end with the process, and its temporary files with it
// (temporary_files.h).
#pragma once
#include <vector>

#include "output_formats.h"
#include "render_command.h"
#include "song_render.h"

// The songs rendered at once when -j is not given: one per core this process may run on.
int CoreCount();

// Renders every job, options.jobs at once, counting them into the tally.
void RenderInThreads(const std::vector<RenderJob>& jobs, const OutputFormat& format,
                     const RenderOptions& options, RenderTally& tally);
