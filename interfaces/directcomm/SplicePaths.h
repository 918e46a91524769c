/* The direct communication layer (Brenlow) for its callers: one workstation-to-module path text from the
 * controller's "DirectCommPath" (workstation to controller, "prefix!driver!!hex path") and
 * "DirectCommPathExtension" (controller to module, hex path text) properties. */
#pragma once
#include "kpl/base/types.h"

/* Room that always holds a result: "!!!CIPPATH!!!", a driver name of up to 40 characters, "!" and a path text
 * of up to 1,023 characters with its terminator. */
#define SPLICEPATHS_RESULT_CAPACITY 1078u

#ifdef __cplusplus
extern "C" {
#endif

/* TRUE with "!!!CIPPATH!!!" + driver + "!" + spliced path text in result; FALSE with an empty result (malformed
 * paths, a path that needs the devices along it and could not be asked, or a result longer than the room). */
KPL_EXPORT BOOL SplicePaths(const char* workstationToController, const char* controllerToModule, char* result,
                            unsigned int resultCapacity);

#ifdef __cplusplus
}
#endif
