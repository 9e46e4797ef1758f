// The type finders for audio/x-tmc (extensions tmc, tm8) and audio/x-mpt (extension mpt).
#pragma once
#include <gst/gst.h>

gboolean RegisterSongTypeFinders(GstPlugin* plugin);
