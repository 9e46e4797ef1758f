// A render of several songs through the module record (--record with -d): the record holds one
// song at a time and draws its noise from the process's rand(), so every song renders in a
// process of its own, which starts that sequence afresh, as the song rendered alone would.
// Those workers live no longer than the render that started them (worker_lifetime.h); one that
// fails, or even crashes, never stops the others.
#pragma once
#include <vector>

#include "render_command.h"
#include "song_render.h"

// Renders every job, options.jobs at once, counting them into the tally.
void RenderInChildren(const std::vector<RenderJob>& jobs, const RenderOptions& options,
                      RenderTally& tally);
