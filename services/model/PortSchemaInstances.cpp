// Puts a schema instance at a port of a tree. The working tree of a host project that keeps its ports in child
// modules (version 20 and later) also keeps those child modules in step; that upkeep is not built yet, so such
// a port is given up again rather than left without its child module.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

void CDriveInterface::SetPortSchemaInstance(int nPort, int nSchemaInstance, int nModuleType) {
  if (nPort < 0 || nPort >= kModelPortCount) return;
  int* instances = Tree(nModuleType).pnPortSchemaInstance;
  if (instances == nullptr) return;
  instances[nPort] = nSchemaInstance;
  if (nModuleType != kTreeWorking) return;
  if (m_bDestroying || !IsConfigScriptSupported() || nPort == GetCommModulePortIfUsed(kTreeWorking)) return;
  DRIVE_MODEL_NOT_AVAILABLE(SetPortSchemaInstance);
  instances[nPort] = 0;
}
