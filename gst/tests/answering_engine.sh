#!/bin/sh
# Stands in for kelmar-gst-engine and answers the open with the one code byte in
# $KELMAR_TEST_OPEN_CODE (decimal) on its socket, standard input, then ends: whatever the
# file, the element must take the code for what the engine said of it.
# shellcheck disable=SC2059  # the format is the one octal escape of the code
printf "\\$(printf %03o "$KELMAR_TEST_OPEN_CODE")" >&0
