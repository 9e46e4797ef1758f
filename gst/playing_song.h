// The song a decoder plays: the file's bytes as upstream sent them and the library song made
// from them. The bytes stay for the decoder's life, because every seek starts a song of its
// own: a song's noise and random effects come from its generator, which only a new song
// starts afresh, so a seek must not depend on what the user played before it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kelmar.h"

class PlayingSong {
 public:
  PlayingSong() = default;
  PlayingSong(const PlayingSong&) = delete;
  PlayingSong& operator=(const PlayingSong&) = delete;
  ~PlayingSong() { Clear(); }

  // Adds upstream bytes; false, and nothing added, once the file would pass
  // KELMAR_MAX_SONG_BYTES.
  bool Append(const uint8_t* data, size_t size);
  size_t ByteCount() const { return bytes_.size(); }

  // Opens the bytes as the file `file_name` would hold them (its extension picks the player).
  bool Open(const std::string& file_name, kelmar_error& error);
  bool IsOpen() const { return song_ != nullptr; }
  const kelmar_info& Info() const { return info_; }
  // The open song's format.
  const kelmar_format& Format() const { return *kelmar_song_format(song_); }

  // Makes the next rendered frame `frame` of a song whose generator starts fresh, exactly as
  // a song opened and moved there before its first block would play. False without memory.
  bool StartAt(uint64_t frame, kelmar_error& error);

  // Lets a song that never ends play on past its length (the library's default cuts it there).
  void SetPlayOn(bool play_on);

  // The voices heard, bit v for voice v (see kelmar_set_voices), from the next frame on; kept
  // across seeks.
  void SetVoices(uint32_t heard);

  // Up to max_frames frames; 0 at the song's end or its length.
  size_t Render(int16_t* frames, size_t max_frames);
  uint64_t Position() const;

  // Closes the song and frees the bytes.
  void Clear();

 private:
  bool Reopen(kelmar_error& error);

  std::vector<uint8_t> bytes_;
  std::string file_name_;
  kelmar_song* song_ = nullptr;
  kelmar_info info_{};
  bool play_on_ = false;
  uint32_t heard_ = KELMAR_ALL_VOICES;
  bool fresh_ = false;  // nothing rendered or moved since the song was opened
};
