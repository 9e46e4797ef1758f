// A render process that a render of several songs (-d) started for one of them lives no longer
// than that render: once the parent is gone, whatever ended it (TERM, INT, KILL), the system
// sends the worker SIGTERM, whose handler removes its temporary file; a parent that was gone
// before that could be arranged is found by its process id, and so is one that went while the
// worker finished, so that no output is put in place after the batch has ended.
#pragma once
#include <sys/types.h>

// Ties this process to the parent that started it; false when that parent is already gone.
bool TieToParent(pid_t parent);
// True unless this process was tied to a parent that is gone now.
bool ParentStillThere();
