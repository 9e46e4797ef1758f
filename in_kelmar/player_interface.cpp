// The two players' slot tables. Each slot is the player's own free function over its state,
// reached through one adapter, so that the tables name the functions and nothing else.
#include "player_interface.h"

#include <type_traits>

#include "mpt_load_bytes.h"
#include "mpt_player.h"
#include "tmc_load_bytes.h"
#include "tmc_player.h"

namespace {

template <auto Function>
struct Slot;

template <typename State, typename Result, typename... Arguments,
          Result (*Function)(State&, Arguments...)>
struct Slot<Function> {
  using Pointer = std::conditional_t<std::is_const_v<State>, const void*, void*>;
  static Result Call(Pointer state, Arguments... arguments) {
    return Function(*static_cast<State*>(state), arguments...);
  }
};

template <typename State, State* (*New)(SongRandom*), void (*Delete)(State*)>
struct StateSlots {
  static void* NewState(SongRandom* random) { return New(random); }
  static void DeleteState(void* state) { Delete(static_cast<State*>(state)); }
};

// The TMC format holds its title, so the name plays no part in a TMC load.
int TmcLoadBytes(void* state, const uint8_t* data, size_t size, const char*) {
  return tmc_LoadBytes(*static_cast<TmcState*>(state), data, size);
}

int MptLoadBytes(void* state, const uint8_t* data, size_t size, const char* name) {
  return mpt_LoadBytes(*static_cast<MptState*>(state), data, size, name);
}

// Every TMC song ends: its walk runs from line to line and stops at an end line or past the
// last one.
bool TmcSongEnds(const void*) {
  return true;
}

bool MptSongEnds(const void* state) {
  return mpt_SongEnds(*static_cast<const MptState*>(state));
}

using TmcStateSlots = StateSlots<TmcState, tmc_NewState, tmc_DeleteState>;
using MptStateSlots = StateSlots<MptState, mpt_NewState, mpt_DeleteState>;

}  // namespace

const PlayerInterface kTmcPlayer = {
    TmcStateSlots::NewState,
    TmcStateSlots::DeleteState,
    Slot<tmc_LoadFile>::Call,
    Slot<tmc_Free>::Call,
    Slot<tmc_Reset>::Call,
    Slot<tmc_GetFPJ>::Call,
    Slot<tmc_GetRealSongLengthInMs>::Call,
    Slot<tmc_GetSongName>::Call,
    Slot<tmc_PlayerCall>::Call,
    Slot<tmc_MakeJumpToMs>::Call,
    Slot<tmc_GetAUDF>::Call,
    Slot<tmc_GetAUDC>::Call,
    Slot<tmc_GetAUDCTL>::Call,
    TmcLoadBytes,
    TmcSongEnds,
};

const PlayerInterface kMptPlayer = {
    MptStateSlots::NewState,
    MptStateSlots::DeleteState,
    Slot<mpt_LoadFile>::Call,
    Slot<mpt_Free>::Call,
    Slot<mpt_Reset>::Call,
    Slot<mpt_GetFPJ>::Call,
    Slot<mpt_GetRealSongLengthInMs>::Call,
    Slot<mpt_GetSongName>::Call,
    Slot<mpt_PlayerCall>::Call,
    Slot<mpt_MakeJumpToMs>::Call,
    Slot<mpt_GetAUDF>::Call,
    Slot<mpt_GetAUDC>::Call,
    Slot<mpt_GetAUDCTL>::Call,
    MptLoadBytes,
    MptSongEnds,
};
