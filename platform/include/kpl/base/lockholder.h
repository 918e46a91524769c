// Who holds the lock of an open file, as the kernel's lock table tells it: what a wait for a lock that runs out
// names, so that the user knows which process to let end (or to resume, when it is stopped).
#pragma once
#include <string>

#include "kpl/base/types.h"

namespace kpl {

// The process that holds a flock on the file of `fd`, with its name and whether it is stopped: "process 123
// (drivehost, stopped)", or "another process" when the lock table does not say.
KPL_API std::string FlockHolder(int fd);
// The process `pid` the same way: "process 123 (drivehost, stopped)".
KPL_API std::string ProcessDescription(long pid);

}  // namespace kpl
