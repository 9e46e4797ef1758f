// The caps of the library's formats: audio/x-NAME for the format named NAME ("audio/x-tmc").
#pragma once
#include <gst/gst.h>

#include <string>

#include "kelmar.h"

std::string FormatCapsName(const kelmar_format& format);

// The format whose caps are called caps_name, or null.
const kelmar_format* FormatOfCapsName(const char* caps_name);

// Every format's caps, in the library's order; the caller owns them.
GstCaps* AllFormatsCaps();
