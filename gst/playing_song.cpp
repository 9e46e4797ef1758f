/*
 * Gathers a song's bytes and plays them through the library, opening a new song from the same
 * bytes whenever a start position is set after playback has begun. Append comes first, then Open,
 * then StartAt and Render; Render and Position need an open song. The play-on and voice choices
 * live here, not just in the song, so they outlast each reopening.
 */
#include "playing_song.h"

#include <algorithm>
#include <climits>

namespace {

int64_t LimitFor(bool play_on) {
  return play_on ? KELMAR_LIMIT_NONE : KELMAR_LIMIT_AT_LENGTH;
}

}  // namespace

bool PlayingSong::Append(const uint8_t* data, size_t size) {
  // Subtracting from the limit, which the stored size never passes, avoids the overflow that
  // adding the sizes could cause.
  if (size > KELMAR_MAX_SONG_BYTES - bytes_.size()) return false;
  bytes_.insert(bytes_.end(), data, data + size);
  return true;
}

bool PlayingSong::Open(const std::string& file_name, kelmar_error& error) {
  file_name_ = file_name;
  return Reopen(error);
}

bool PlayingSong::Reopen(kelmar_error& error) {
  kelmar_close(song_);
  song_ = kelmar_open_memory(bytes_.data(), bytes_.size(), file_name_.c_str(), &error);
  fresh_ = song_ != nullptr;
  if (song_ == nullptr) return false;
  kelmar_song_info(song_, &info_);
  kelmar_set_limit(song_, LimitFor(play_on_));
  kelmar_set_voices(song_, heard_);
  return true;
}

bool PlayingSong::StartAt(uint64_t frame, kelmar_error& error) {
  // A song still untouched since opening is used as it is, sparing a second open.
  if (song_ == nullptr || (!fresh_ && !Reopen(error))) return false;
  fresh_ = false;
  if (frame == 0) return true;
  // The library moves to a millisecond, the whole one at or before the frame; the frames from
  // there to the frame, fewer than a millisecond holds, are rendered here and dropped.
  const uint64_t ms = frame * 1000 / KELMAR_SAMPLE_RATE;
  if (ms > INT32_MAX) {  // past the furthest position a song counts: past every song's end
    kelmar_seek_ms(song_, INT32_MAX);
    return true;
  }
  kelmar_seek_ms(song_, static_cast<int64_t>(ms));
  // Rounded up to a whole frame: frame 100 gives 2 ms, which lands on frame 89, leaving 11 to
  // drop.
  const uint64_t landing = (ms * KELMAR_SAMPLE_RATE + 999) / 1000;
  int16_t dropped[64 * KELMAR_MAX_VOICES];
  const size_t room = sizeof dropped / sizeof dropped[0] / static_cast<size_t>(info_.channels);
  for (uint64_t left = frame - landing; left > 0;) {
    const size_t got = kelmar_render(song_, dropped, std::min<uint64_t>(left, room));
    // The song ended before the frame, so the next Render finds nothing left.
    if (got == 0) break;
    left -= got;
  }
  return true;
}

void PlayingSong::SetPlayOn(bool play_on) {
  if (play_on == play_on_) return;
  play_on_ = play_on;
  if (song_ != nullptr) kelmar_set_limit(song_, LimitFor(play_on));
}

void PlayingSong::SetVoices(uint32_t heard) {
  heard_ = heard;
  if (song_ != nullptr) kelmar_set_voices(song_, heard);
}

size_t PlayingSong::Render(int16_t* frames, size_t max_frames) {
  // Makes the next StartAt reopen the song, even for frame 0.
  fresh_ = false;
  return kelmar_render(song_, frames, max_frames);
}

uint64_t PlayingSong::Position() const {
  return static_cast<uint64_t>(kelmar_position(song_));
}

void PlayingSong::Clear() {
  kelmar_close(song_);
  song_ = nullptr;
  info_ = kelmar_info{};
  fresh_ = false;
  file_name_.clear();
  bytes_.clear();
  bytes_.shrink_to_fit();
}
