// Titles and lengths for the host: of the playing song from the bound player, of any other
// file from its extension and, for TMC, the name stored at its start.
#include <cstring>

#include "file_types.h"
#include "plugin_operations.h"
#include "song_formats.h"

namespace {

// The host does not tell the size of its title buffer; the media player's buffers hold 2048
// bytes. The longest title that a player holds is an MPT song's path in a 260-byte buffer, so
// no copy writes more than that, whatever a player hands over.
constexpr size_t kTitleCapacity = 260;
constexpr int kPlaceholderLengthMs = 300000;  // five minutes for a file that is not playing

void CopyTitle(char* title, const char* text) {
  const size_t length = strnlen(text, kTitleCapacity - 1);
  std::memcpy(title, text, length);
  title[length] = '\0';
}

}  // namespace

void plugin_GetFileInfo(const char* file, char* title, int* length_ms) {
  if (file == nullptr || file[0] == '\0') {
    const Song& song = PluginSong();
    if (song.Player == nullptr) return;
    if (title != nullptr) CopyTitle(title, player_GetSongName(song));
    if (length_ms != nullptr) *length_ms = player_GetRealSongLengthInMs(song);
    return;
  }
  if (title != nullptr) {
    const SongFormat* format = FormatOfExtension(CheckFileNameExt(file));
    if (format == nullptr) {
      CopyTitle(title, "unrecognized extension");
    } else if (format->GetFileInfoName(file, title) < 0) {
      CopyTitle(title, "can't read file");
    }
  }
  if (length_ms != nullptr) *length_ms = kPlaceholderLengthMs;
}

// The host decides by the extension list alone.
int plugin_IsOurFile(const char*) {
  return 0;
}

int plugin_InfoBox(const char*, OsWindow) {
  return 0;
}
