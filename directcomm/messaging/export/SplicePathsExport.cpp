// The only export of Brenlow.
#include "directcomm/SplicePaths.h"

#include "messaging/SplicePaths.h"
#include "transport/EditionDetection.h"

namespace {

// Which editions of the communication server the machine has is decided once, when the layer is loaded.
struct EditionDetectedAtLoad {
  EditionDetectedAtLoad() { DetectEdition(); }
} g_editionDetectedAtLoad;

}  // namespace

extern "C" KPL_EXPORT BOOL SplicePaths(const char* workstationToController, const char* controllerToModule,
                                       char* result, unsigned int resultCapacity) {
  // No exception leaves the layer: one that escaped (out of memory) is a failure.
  try {
    return SplicePathsToBuffer(workstationToController, controllerToModule, result, resultCapacity);
  } catch (...) {
    if (result != nullptr && resultCapacity != 0) result[0] = '\0';
    return FALSE;
  }
}
