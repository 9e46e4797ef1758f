// The output module of a render through the module record: every block the decode thread
// writes goes to the render's file output. It reports no room until the host's seek before the
// first block has flushed it, so that the result never depends on timing, and wakes the host
// once the file has taken its last frame; past that, blocks are taken and dropped, so that the
// decode thread does not sleep while the host stops it.
#pragma once
#include "file_output.h"
#include "winamp_module.h"

extern Out_Module RecordFileOutput;

// The file output that the record's blocks go to, from before Play until after Stop; with
// wait_for_seek, no room until the seek is done.
void AttachRecordFileOutput(FileOutput* output, bool wait_for_seek);
