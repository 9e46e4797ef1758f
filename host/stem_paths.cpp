/*
 * Puts the voice's name before the extension only when FormatByPath returns this very format
 * object, compared by address; otherwise appends voice and format names.
 */
#include "stem_paths.h"

std::string StemPath(const std::string& output, const OutputFormat& format,
                     const std::string& voice_name) {
  if (FormatByPath(output) == &format) {
    const size_t dot = output.rfind('.');  // FormatByPath found it after the last slash
    return output.substr(0, dot) + "." + voice_name + output.substr(dot);
  }
  return output + "." + voice_name + "." + format.name;
}
