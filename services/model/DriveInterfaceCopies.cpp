// Copies of the per-port texts, safety passwords and stored definitions between the working tree, the cache and
// the stored definitions: when the cache is made, deleted, or taken over by the working tree.
#include "PVComponents/TraceLog.h"
#include "model/ConfigScriptBytes.h"
#include "model/DriveInterface.h"

namespace {

// Moves per-port data between the working tree, the cache and the stored definitions by running
// one small copy step for ports 0 to kModelPortCount - 1. Config objects go through accessors that
// can fail for a port, while names, descriptions, definitions and passwords are assigned slot by
// slot. A failed port is traced and the loop goes on to the next, so the returned 1 does not mean
// that the config object of each port arrived. Copying back overwrites the target slots, also with
// empty cache values, so the cache has to be filled first.
template <class Copy>
void ForEachPort(Copy copy) {
  for (int port = 0; port < kModelPortCount; ++port) copy(port);
}

}  // namespace

int CDriveInterface::CopyWorkingConfigObjectsToCache() {
  ForEachPort([this](int port) {
    CString configObject;
    // A failed read skips the write, so the empty local string never replaces what the cache holds
    // for that port.
    if (!GetPortConfigObject(kTreeWorking, port, configObject) ||
        !SetPortConfigObject(kTreeCache, port, configObject))
      TRACE_DUMP(1, u"  --CDriveInterface::CopyWorkingConfigObjectsToCache 01",
                 "ERROR: config object of port %d not copied", port);
  });
  return 1;
}

int CDriveInterface::CopyStoredDefinitionsToCache() {
  ForEachPort([this](int port) { m_csCachePortDeviceDefinition[port] = m_csPortDeviceDefinition[port]; });
  return 1;
}

int CDriveInterface::CopyWorkingPortTextsToCache() {
  ForEachPort([this](int port) {
    m_csCachePortName[port] = m_csPortName[port];
    m_csCachePortDescription[port] = m_csPortDescription[port];
  });
  return 1;
}

// The results of both getters are ignored: for a tree without texts they leave their argument
// alone, and the texts come back empty.
CDriveInterface::PortTexts CDriveInterface::ReadPortTexts(int nModuleType, int nPort) const {
  PortTexts texts;
  GetPortName(nModuleType, nPort, texts.name);
  GetPortDescription(nModuleType, nPort, texts.description);
  return texts;
}

void CDriveInterface::RestorePortTexts(int nModuleType, int nPort, const PortTexts& texts) {
  // An empty name is skipped and the port keeps its present one, but an empty description is
  // written and clears the old text.
  if (!texts.name.IsEmpty()) SetPortName(nModuleType, nPort, texts.name);
  SetPortDescription(nModuleType, nPort, texts.description);
}

int CDriveInterface::ClearCacheConfigObjects() {
  ForEachPort([this](int port) {
    if (!SetPortConfigObject(kTreeCache, port, CString()))
      TRACE_DUMP(1, u"  --CDriveInterface::ClearCacheConfigObjects 01", "ERROR: config object of port %d not cleared",
                 port);
  });
  return 1;
}

int CDriveInterface::ClearCacheDefinitions() {
  ForEachPort([this](int port) { m_csCachePortDeviceDefinition[port].Empty(); });
  return 1;
}

int CDriveInterface::ClearCachePortTexts() {
  ForEachPort([this](int port) {
    m_csCachePortName[port].Empty();
    m_csCachePortDescription[port].Empty();
  });
  return 1;
}

int CDriveInterface::CopyCacheConfigObjectsToStored() {
  ForEachPort([this](int port) {
    // Only ports without a device in the cache are copied. The return leaves the lambda, not the
    // loop, so the next port still gets its turn.
    if (GetPortSchemaInstance(port, kTreeCache) != 0) return;
    CString configObject;
    if (!GetPortConfigObject(kTreeCache, port, configObject) ||
        !SetPortConfigObject(kKindStoredWorking, port, configObject))
      TRACE_DUMP(1, u"  --CDriveInterface::CopyCacheConfigObjectsToStored 01",
                 "ERROR: config object of port %d not copied", port);
  });
  return 1;
}

int CDriveInterface::CopyCacheDefinitionsToStored() {
  ForEachPort([this](int port) { m_csPortDeviceDefinition[port] = m_csCachePortDeviceDefinition[port]; });
  return 1;
}

int CDriveInterface::CopyCachePortTextsToWorking() {
  ForEachPort([this](int port) {
    m_csPortName[port] = m_csCachePortName[port];
    m_csPortDescription[port] = m_csCachePortDescription[port];
  });
  return 1;
}

// Trees other than working and cache have no password array, so callers must be ready for null.
ULONG* CDriveInterface::PortSafetyPasswords(int nModuleType) {
  return nModuleType == kTreeWorking ? m_lPortSafetyPassword
         : nModuleType == kTreeCache ? m_lCachePortSafetyPassword
                                     : nullptr;
}

void CDriveInterface::CopyWorkingPasswordsToCache() {
  ForEachPort([this](int port) { m_lCachePortSafetyPassword[port] = m_lPortSafetyPassword[port]; });
}

// Each device the cache moved takes its password to its new port; a Cancel never comes here, and the working
// tree keeps every password where it was.
void CDriveInterface::CopyCachePasswordsToWorking() {
  // The copy has to come before the clearing, or the working tree would take over cleared
  // passwords.
  ForEachPort([this](int port) { m_lPortSafetyPassword[port] = m_lCachePortSafetyPassword[port]; });
  ClearCachePasswords();
}

void CDriveInterface::ClearCachePasswords() {
  // sizeof needs the member array itself here; on the pointer from PortSafetyPasswords it would
  // give the size of a pointer.
  config_script::ClearSecret(m_lCachePortSafetyPassword, sizeof(m_lCachePortSafetyPassword));
}
