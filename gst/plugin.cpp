// libgstkelmar: the kelmardec element and the type finders for its two formats.
#include <gst/gst.h>

#include "kelmar_dec.h"
#include "song_typefind.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return RegisterSongTypeFinders(plugin) &&
         gst_element_register(plugin, "kelmardec", GST_RANK_PRIMARY, GST_TYPE_KELMAR_DEC);
}

}  // namespace

// The project has not chosen its licence yet (see LICENSE), which GStreamer spells "unknown";
// the origin is where the project's packages say it comes from.
#define PACKAGE "in_kelmar"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kelmar,
                  "TMC and MPT chip music for POKEY sound chips", PluginInit, KELMAR_VERSION,
                  GST_LICENSE_UNKNOWN, "in_kelmar", KELMAR_GST_ORIGIN)
