// The eleven player slots and their binding by extension code.
#include "player_interface.h"

#include "mpt_player.h"
#include "tmc_legacy.h"

int (*player_LoadFile)(const char* path);
void (*player_Free)();
void (*player_Reset)();
int (*player_GetFPJ)();
int (*player_GetRealSongLengthInMs)();
const char* (*player_GetSongName)();
int (*player_PlayerCall)();
void (*player_MakeJumpToMs)(int32_t ms);
uint8_t (*player_GetAUDF)(uint8_t channel);
uint8_t (*player_GetAUDC)(uint8_t channel);
uint8_t (*player_GetAUDCTL)(uint8_t chip);

uint8_t EmulatedPokeys;

void UnbindPlayer() {
  player_LoadFile = nullptr;
  player_Free = nullptr;
  player_Reset = nullptr;
  player_GetFPJ = nullptr;
  player_GetRealSongLengthInMs = nullptr;
  player_GetSongName = nullptr;
  player_PlayerCall = nullptr;
  player_MakeJumpToMs = nullptr;
  player_GetAUDF = nullptr;
  player_GetAUDC = nullptr;
  player_GetAUDCTL = nullptr;
}

bool BindPlayer(uint8_t extension_code) {
  switch (extension_code) {
    case kExtTmc:
    case kExtTm8:
      EmulatedPokeys = 2;
      player_LoadFile = tmc_LoadFile;
      player_Free = tmc_Free;
      player_Reset = tmc_Reset;
      player_GetFPJ = tmc_GetFPJ;
      player_GetRealSongLengthInMs = tmc_GetRealSongLengthInMs;
      player_GetSongName = tmc_GetSongName;
      player_PlayerCall = tmc_PlayerCall;
      player_MakeJumpToMs = tmc_MakeJumpToMs;
      player_GetAUDF = tmc_GetAUDF;
      player_GetAUDC = tmc_GetAUDC;
      player_GetAUDCTL = tmc_GetAUDCTL;
      return true;
    case kExtMpt:
      EmulatedPokeys = 1;
      player_LoadFile = mpt_LoadFile;
      player_Free = mpt_Free;
      player_Reset = mpt_Reset;
      player_GetFPJ = mpt_GetFPJ;
      player_GetRealSongLengthInMs = mpt_GetRealSongLengthInMs;
      player_GetSongName = mpt_GetSongName;
      player_PlayerCall = mpt_PlayerCall;
      player_MakeJumpToMs = mpt_MakeJumpToMs;
      player_GetAUDF = mpt_GetAUDF;
      player_GetAUDC = mpt_GetAUDC;
      player_GetAUDCTL = mpt_GetAUDCTL;
      return true;
    default:
      return false;
  }
}
