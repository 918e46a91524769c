// The only export of Brenlow.
#include "directcomm/SplicePaths.h"

#include "messaging/SplicePaths.h"

extern "C" KPL_EXPORT BOOL SplicePaths(const char* workstationToController, const char* controllerToModule,
                                       char* result, unsigned int resultCapacity) {
  return SplicePathsToBuffer(workstationToController, controllerToModule, result, resultCapacity);
}
