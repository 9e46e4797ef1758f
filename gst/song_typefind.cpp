// A file is found by its header, named or not; the extensions go with these finders, so that
// GStreamer tries them first for such names. When no finder recognises the data, GStreamer
// falls back on finders without a function that only name extensions: ours hand a damaged song
// file to kelmardec all the same, which then says that it is not a song. The formats and their
// extensions are the library's; the header checks are the plug-in's, one per format.
#include "song_typefind.h"

#include <cstring>
#include <string>

#include "format_caps.h"
#include "kelmar.h"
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

struct HeaderCheck {
  const char* format;  // kelmar_format.name
  GstTypeFindFunction find;
};

constexpr HeaderCheck kHeaderChecks[] = {{"tmc", FindTmc}, {"mpt", FindMpt}};

// The header check of a format, or null for one the plug-in knows no header of: such a format
// is found by its extensions alone.
GstTypeFindFunction HeaderCheckOf(const kelmar_format& format) {
  for (const HeaderCheck& check : kHeaderChecks) {
    if (std::strcmp(check.format, format.name) == 0) return check.find;
  }
  return nullptr;
}

// "tmc tm8" as GStreamer lists extensions: "tmc,tm8".
std::string FinderExtensions(const kelmar_format& format) {
  std::string extensions = format.extensions;
  for (char& c : extensions) {
    if (c == ' ') c = ',';
  }
  return extensions;
}

// The finder "audio/x-NAME" with the format's header check, or "kelmar-NAME-by-name" with none.
bool RegisterFinder(GstPlugin* plugin, const kelmar_format& format, bool by_name) {
  const std::string caps_name = FormatCapsName(format);
  GstTypeFindFunction find = by_name ? nullptr : HeaderCheckOf(format);
  if (!by_name && find == nullptr) return true;
  const std::string name = by_name ? std::string("kelmar-") + format.name + "-by-name" : caps_name;
  GstCaps* caps = gst_caps_new_empty_simple(caps_name.c_str());
  const gboolean registered =
      gst_type_find_register(plugin, name.c_str(), by_name ? GST_RANK_MARGINAL : GST_RANK_PRIMARY,
                             find, FinderExtensions(format).c_str(), caps, nullptr, nullptr);
  gst_caps_unref(caps);
  return registered != FALSE;
}

}  // namespace

gboolean RegisterSongTypeFinders(GstPlugin* plugin) {
  for (const bool by_name : {false, true}) {
    for (int f = 0; f < kelmar_format_count(); ++f) {
      if (!RegisterFinder(plugin, *kelmar_format_at(f), by_name)) return FALSE;
    }
  }
  return TRUE;
}
