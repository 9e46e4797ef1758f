// Where a render's sound goes. A regular file, or a name with nothing there yet, is written under
// a temporary name in its folder and renamed into place once complete, so that the final name
// never holds half a file; a regular file reached through symbolic links is replaced where it
// is, the links kept. Anything else at the path (a FIFO, a device, "-" for standard output) is
// streamed into as the sound comes, never replaced. An output that is the song itself, a folder,
// or a terminal is refused.
#pragma once
#include <cstdint>
#include <string>

struct OutputDestination {
  bool stream = false;
  bool standard_output = false;  // a stream into descriptor 1
  std::string stream_path;       // the path streamed into otherwise
  int folder = -1;               // a file's folder, open; -1 when it could not be opened
  int folder_error = 0;          // why not, told when the file is opened
  std::string name;              // the file's name in its folder
  std::string temp_name;         // the name it is written under until complete
  uint64_t key = 0;              // of its temporary names (partial_file_name.h)
  bool temp_created = false;
};

// Decides where the output of song goes; false with the reason in error, words that follow the
// output's name in a message.
bool ChooseDestination(const std::string& output, const std::string& song,
                       OutputDestination& destination, std::string& error);
// Opens it for writing and returns the descriptor, or -1 with the reason in error. A file's
// temporary name is created, once the stale temporary files that renders of the same output
// left behind are removed; a FIFO's open waits for its reader.
int OpenDestination(OutputDestination& destination, std::string& error);
// Puts a complete file in place under its name; false with the reason in error.
bool CommitDestination(OutputDestination& destination, std::string& error);
// Removes the temporary file of a render that failed.
void AbandonDestination(OutputDestination& destination);
// Lets the folder go.
void CloseDestination(OutputDestination& destination);
