/*
 * Matches voice names to bit positions and works on the resulting 32-bit sets. NamedVoices builds
 * the solo and muted sets, HeardVoices combines them, ToggledVoice flips one bit, and
 * HeardVoiceList prints a set in voice order.
 */
#include "voice_names.h"

#include <strings.h>

#include <string_view>

namespace {

std::string_view Trimmed(std::string_view entry) {
  while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
  while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
  return entry;
}

// The voice an entry names, or -1.
int VoiceNamed(std::string_view entry, const std::vector<std::string>& names) {
  const std::string text(Trimmed(entry));
  if (text.empty()) return -1;
  for (size_t voice = 0; voice < names.size(); ++voice) {
    // Numbers are compared as text, so "3" matches the third voice but "03" does not; the first
    // match wins.
    if (strcasecmp(text.c_str(), names[voice].c_str()) == 0 || text == std::to_string(voice + 1)) {
      return static_cast<int>(voice);
    }
  }
  return -1;
}

uint32_t AllVoices(int voices) {
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 8 voices give 0xff.
  return voices >= 32 ? ~0u : (1u << voices) - 1u;
}

}  // namespace

std::optional<uint32_t> NamedVoices(const std::vector<std::string>& entries,
                                    const std::vector<std::string>& names, std::string& unknown) {
  uint32_t voices = 0;
  for (const std::string& entry : entries) {
    const int voice = VoiceNamed(entry, names);
    if (voice < 0) {
      unknown = entry;
      return std::nullopt;
    }
    // An entry given twice sets the same bit again, with no effect.
    voices |= 1u << voice;
  }
  return voices;
}

uint32_t HeardVoices(int voices, const std::optional<uint32_t>& solo, uint32_t muted) {
  const uint32_t all = AllVoices(voices);
  // Muting wins over solo: solo 0b011 with muted 0b010 leaves 0b001. A solo set that is present
  // but empty leaves nothing heard, unlike an absent one.
  return (solo ? *solo & all : all) & ~muted;
}

uint32_t ToggledVoice(uint32_t heard, int voice, int voices) {
  if (voice < 0 || voice >= voices) return heard;
  return heard ^ (1u << voice);
}

std::string VoiceNameList(const std::vector<std::string>& names) {
  // With every bit set, no name is replaced by dashes.
  return HeardVoiceList(~0u, names);
}

std::string HeardVoiceList(uint32_t heard, const std::vector<std::string>& names) {
  std::string list;
  for (size_t voice = 0; voice < names.size(); ++voice) {
    if (!list.empty()) list += ' ';
    list += (heard >> voice & 1u) != 0 ? names[voice] : std::string(names[voice].size(), '-');
  }
  return list;
}
