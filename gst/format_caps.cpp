/*
 * Makes caps names from the library's format list and looks a format up by rebuilding those names,
 * so both directions share one spelling.
 */
#include "format_caps.h"

std::string FormatCapsName(const kelmar_format& format) {
  return std::string("audio/x-") + format.name;
}

const kelmar_format* FormatOfCapsName(const char* caps_name) {
  for (int f = 0; f < kelmar_format_count(); ++f) {
    const kelmar_format* format = kelmar_format_at(f);
    if (FormatCapsName(*format) == caps_name) return format;
  }
  return nullptr;
}

GstCaps* AllFormatsCaps() {
  GstCaps* caps = gst_caps_new_empty();
  for (int f = 0; f < kelmar_format_count(); ++f) {
    // The caps take ownership of the structure, so it is not freed here.
    gst_caps_append_structure(
        caps, gst_structure_new_empty(FormatCapsName(*kelmar_format_at(f)).c_str()));
  }
  return caps;
}
