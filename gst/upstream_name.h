// The name of the file that upstream reads, for its extension: a song is opened as kelmar
// render opens it, by the extension of its name, and only a stream without a name (or with
// a name that is none of ours) is left to the type finder's caps.
#pragma once
#include <gst/gst.h>

#include <string>

// The last part of the path of the URI that the peer of `sinkpad` answers ("song.tmc" for
// file:///music/song.tmc), or "" when there is none (a pipe, a URI without a path).
std::string UpstreamFileName(GstPad* sinkpad);
