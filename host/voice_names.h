// The voices of a song as kelmar's user names them: a list of voices on the command line
// (--mute, --solo), the heard voices those lists leave, a key of `play` that toggles one, and
// the heard voices shown in a line. A voice is named by its name in the song ("L1" ... "R4"
// for TMC, "1" ... "4" for MPT), in any case, or by its number from 1; voice v is bit v of a
// set of voices, as the library counts them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The set of the voices named, one name an entry (spaces around it are ignored); nullopt when
// an entry names no voice of the song, which is then in unknown.
std::optional<uint32_t> NamedVoices(const std::vector<std::string>& entries,
                                    const std::vector<std::string>& names, std::string& unknown);

// The voices heard of a song of `voices` voices: the solo ones, or all without a solo, less the
// muted ones.
uint32_t HeardVoices(int voices, const std::optional<uint32_t>& solo, uint32_t muted);

// The set with voice v heard when it was muted and muted when it was heard; a voice the song
// does not have (v outside 0 to voices - 1) changes nothing.
uint32_t ToggledVoice(uint32_t heard, int voice, int voices);

// "L1 L2 L3 L4 R1 R2 R3 R4": the names, one space between them.
std::string VoiceNameList(const std::vector<std::string>& names);

// The same with each muted voice shown as dashes as wide as its name: "L1 -- L3 L4 R1 R2 R3 R4".
std::string HeardVoiceList(uint32_t heard, const std::vector<std::string>& names);
