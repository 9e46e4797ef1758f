// What --mute, --solo and --stems make of each song of a render, decided before any song
// renders: the song is opened for its player alone (which renders nothing) for the names of its
// voices, so that a name it does not have is refused before any file is written.
#pragma once
#include "output_formats.h"
#include "render_command.h"
#include "song_render.h"

// Whether the options choose voices or stems at all; without, no song is opened beforehand.
bool VoicesAsked(const RenderOptions& options);

// Fills in the job's heard voices and its stems (beside its output, in the format). False, with
// the line to print in refusal, when --mute or --solo names a voice the song does not have. A
// song that does not open is left as it is: its render fails with the reason.
bool PlanVoices(const RenderOptions& options, const OutputFormat& format, RenderJob& job,
                SongMessage& refusal);
