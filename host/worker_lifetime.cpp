#include "worker_lifetime.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

pid_t Parent;  // 0: not a worker

}  // namespace

bool TieToParent(pid_t parent) {
  Parent = parent;
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
  // Set after the parent died, the signal never comes; the worker has been handed to another
  // process by then.
  return ParentStillThere();
}

bool ParentStillThere() {
  return Parent == 0 || getppid() == Parent;
}
