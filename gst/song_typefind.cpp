// A file is found by its header, named or not; the extensions go with these finders, so that
// GStreamer tries them first for such names. When no finder recognises the data, GStreamer
// falls back on finders without a function that only name extensions: ours hand a damaged
// .tmc/.tm8/.mpt file to kelmardec all the same, which then says that it is not a song.
#include "song_typefind.h"

#include "song_header.h"

namespace {

void FindTmc(GstTypeFind* find, gpointer /*unused*/) {
  const guint8* data = gst_type_find_peek(find, 0, kTmcHeaderBytes);
  if (data != nullptr && LooksLikeTmc(data, kTmcHeaderBytes)) {
    gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_NEARLY_CERTAIN, "audio/x-tmc");
  }
}

void FindMpt(GstTypeFind* find, gpointer /*unused*/) {
  const guint8* data = gst_type_find_peek(find, 0, kMptHeaderBytes);
  if (data != nullptr && LooksLikeMpt(data, kMptHeaderBytes)) {
    gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_NEARLY_CERTAIN, "audio/x-mpt");
  }
}

}  // namespace

gboolean RegisterSongTypeFinders(GstPlugin* plugin) {
  GstCaps* tmc = gst_caps_new_empty_simple("audio/x-tmc");
  GstCaps* mpt = gst_caps_new_empty_simple("audio/x-mpt");
  const gboolean registered =
      gst_type_find_register(plugin, "audio/x-tmc", GST_RANK_PRIMARY, FindTmc, "tmc,tm8", tmc,
                             nullptr, nullptr) &&
      gst_type_find_register(plugin, "audio/x-mpt", GST_RANK_PRIMARY, FindMpt, "mpt", mpt, nullptr,
                             nullptr) &&
      gst_type_find_register(plugin, "kelmar-tmc-by-name", GST_RANK_MARGINAL, nullptr, "tmc,tm8",
                             tmc, nullptr, nullptr) &&
      gst_type_find_register(plugin, "kelmar-mpt-by-name", GST_RANK_MARGINAL, nullptr, "mpt", mpt,
                             nullptr, nullptr);
  gst_caps_unref(tmc);
  gst_caps_unref(mpt);
  return registered;
}
