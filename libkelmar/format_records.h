// The library's kelmar_format records, made from the engine's table of formats the first time
// one is asked for and kept for the library's life.
#pragma once
#include "kelmar.h"
#include "song_formats.h"

// The record of a row of the engine's table; null for null.
const kelmar_format* FormatRecord(const SongFormat* format);
