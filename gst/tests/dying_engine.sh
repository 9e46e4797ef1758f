#!/bin/sh
# Stands in for kelmar-gst-engine and breaks off after opening: it answers that a two-chip
# song of 1 s is open (code 0, chips 2, 1 call per frame, 1000 ms, no title) on its socket,
# standard input, and then ends, as an engine crashing in the middle of a song would.
printf '\000\002\001\000\000\000\350\003\000\000\000\000\000\000' >&0
