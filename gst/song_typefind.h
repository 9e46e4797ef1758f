// The type finders of the library's formats: audio/x-NAME by the header and the format's
// extensions (audio/x-tmc: tmc, tm8; audio/x-mpt: mpt), and kelmar-NAME-by-name by the
// extensions alone.
#pragma once
#include <gst/gst.h>

gboolean RegisterSongTypeFinders(GstPlugin* plugin);
