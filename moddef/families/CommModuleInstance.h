// The connected communication module's schema instance in the drive model's cache tree, as the drive family
// dialogs read it: the connected port (kAttrConnectedCommPort), then that port's schema instance
// (kAttrPortSchemaInstance).
#pragma once
#include <functional>

#include "kpl/afx.h"
#include "services/IDriveModule.h"

// The instance, or 0 when there is none; each failure is traced under `tag(step)`, steps `firstStep` to
// `firstStep` + 3 in the order of the reads and checks.
int ReadCacheCommModuleInstance(IDriveModule* model, const std::function<CString(int step)>& tag, int firstStep);
