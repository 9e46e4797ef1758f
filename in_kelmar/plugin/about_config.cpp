// The About and configuration commands: one message box each; there are no settings.
#include <cstdio>
#include <string>

#include "plugin_operations.h"
#include "song_formats.h"

namespace {

// These figures serve only the About text, where two decimals are printed: 0.9 shows as 0.90.
constexpr double kPluginVersion = 0.9;
constexpr double kPokeyVersion = 0.95;
constexpr double kTmcUnitVersion = 0.9;
constexpr double kMptUnitVersion = 0.8;

}  // namespace

void plugin_Config(OsWindow parent) {
  OsMessageBox(parent, "No configuration window yet\ntry sometime later",
               "Kelmar plug-in Configuration");
}

void plugin_About(OsWindow parent) {
  std::string extensions;
  // The names come from the table of formats, so a new extension appears here without a change.
  // Each is followed by a space, the last one too.
  ForEachExtension([&](const SongFormat&, const SongExtension& extension) {
    extensions += extension.name;
    extensions += ' ';
  });
  char text[512];
  // snprintf writes at most 511 characters and the NUL, so a long extension list would be cut
  // short, not overrun the buffer.
  std::snprintf(text, sizeof text,
                "Kelmar WinAmp input plug-in ver %04.2f\n"
                "Plays POKEY chip music of the 8-bit computers\n"
                "\n"
                "Pokey emulation ver %04.2f\n"
                "tmc v1 format unit ver %04.2f\n"
                "mpt v2.4 format unit ver %04.2f\n"
                "\n"
                "currently suported extensions: %s\n",
                kPluginVersion, kPokeyVersion, kTmcUnitVersion, kMptUnitVersion,
                extensions.c_str());
  OsMessageBox(parent, text, "About Kelmar plug-in");
}
