// The only export of Brenlow.
#include "directcomm/SplicePaths.h"

#include "messaging/SplicePaths.h"
#include "transport/EditionDetection.h"

extern "C" KPL_EXPORT BOOL SplicePaths(const char* workstationToController, const char* controllerToModule,
                                       char* result, unsigned int resultCapacity) {
  // No exception leaves the layer: one that escaped (out of memory) is a failure.
  try {
    // Which edition of the communication server the machine has is decided once a process, at the first
    // splice: a process that loads the layer and never splices (a command that talks to no drive) pays nothing.
    DetectEditionOnce();
    return SplicePathsToBuffer(workstationToController, controllerToModule, result, resultCapacity);
  } catch (...) {
    if (result != nullptr && resultCapacity != 0) result[0] = '\0';
    return FALSE;
  }
}
