// What several tree builders do with single instances: carry a device's configuration object from one
// instance to another, delete an instance in the server, and bring the host module's revision to a new one.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr LONG kGenericConfigObjectRead = 3011;
constexpr LONG kInstanceTransfersGenericConfigObjectWrite = 3012;
constexpr LONG kGenericDeleteInstance = 1051;

// Verdicts of a configuration object written into another instance.
constexpr LONG kConfigObjectCompatible = 0;
constexpr LONG kConfigObjectDataMismatch = 1;
constexpr LONG kConfigObjectIncompatible = 2;

}  // namespace

// Reads the configuration object from the source and writes it, with the value read beside it, to
// the target. The result is 0 when a call fails, the object is empty or the target finds it
// incompatible. A data mismatch is only traced and still answers 1.
int CDriveInterface::TransferConfigObject(int nSourceSchemaInstance, int nTargetSchemaInstance, const char16_t* pszTag) {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR configObject(u"");
  LONG value = 0;
  LONG status = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(nSourceSchemaInstance, kGenericConfigObjectRead,
                                                        &configObject, &value, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kGenericConfigObjectRead), nSourceSchemaInstance);
    return 0;
  }
  // An empty object stops the transfer before anything is written, so the target keeps what it
  // had.
  if (configObject.Length() == 0) {
    TRACE_DUMP(1, pszTag, "ERROR: Invalid Config Object");
    return 0;
  }
  TRACE_DUMP(3, pszTag, "Config Object Length: %d", static_cast<int>(configObject.Length()));

  LONG verdict = 0;
  hr = m_pIQXDriveSchemaManager->SetGenericData(nTargetSchemaInstance, kInstanceTransfersGenericConfigObjectWrite, configObject, value,
                                                &verdict);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kInstanceTransfersGenericConfigObjectWrite), nTargetSchemaInstance);
    return 0;
  }
  // The server call can succeed and still refuse the object, so the verdict is judged separately
  // from hr.
  switch (verdict) {
    case kConfigObjectIncompatible:
      TRACE_DUMP(1, pszTag, "ERROR: Config Object INCOMPATIBLE SI: %d", nTargetSchemaInstance);
      return 0;
    case kConfigObjectDataMismatch:
      TRACE_DUMP(1, pszTag, "WARNING: Config Object DATA MISMATCH SI: %d", nTargetSchemaInstance);
      break;
    case kConfigObjectCompatible:
      TRACE_DUMP(3, pszTag, "SUCCESS: Config Object is COMPATIBLE SI: %d", nTargetSchemaInstance);
      break;
    // A verdict outside the three known values is traced but accepted, like a mismatch.
    default:
      TRACE_DUMP(1, pszTag, "UNKNOWN: Config Object status is unknown SI: %d", nTargetSchemaInstance);
      break;
  }
  return 1;
}

int CDriveInterface::DeleteInstanceInServer(int nSchemaInstance, const char16_t* pszTag) {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG valid = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->IsValidSchemaInstance(nSchemaInstance, &valid);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Call to IsValidSchemaInstanceFailed: %08X SI: %d", hr, nSchemaInstance);
    return 0;
  }
  // An instance the server doesn't know counts as deleted, so asking again for one that is already
  // gone succeeds.
  if (!valid) return 1;
  CComBSTR empty(u"");
  LONG status = 0;
  hr = m_pIQXDriveSchemaManager->SetGenericData(nSchemaInstance, kGenericDeleteInstance, empty, 0, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kGenericDeleteInstance), nSchemaInstance);
    return 0;
  }
  return 1;
}

// The major revision goes through the module's type definition, which must then be applied; the
// minor is put on the module directly. Each value is read back, because a put that succeeds may
// still leave another number in place. With neither flag set, nothing is written and the result is
// 1, provided there is a host module.
int CDriveInterface::ApplyHostModuleRevision(int nMajor, int nMinor, int bMajorChanged, int bMinorChanged,
                                             const char16_t* pszTag) {
  // Failures leave through here, so that a result of 0 always comes with the error code set for
  // the caller.
  auto fail = [this]() {
    m_nLastErrorCode = kErrorSettingDefaultRevision;
    return 0;
  };
  IModule* module = m_pNotRefcountedIModule;
  if (module == nullptr) return fail();
  HRESULT hr = S_OK;
  if (bMajorChanged) {
    CComPtr<ITypeDefinition> definition;
    hr = module->get_TypeDefinitionInterface(&definition);
    if (FAILED(hr) || definition == nullptr) {
      TRACE_DUMP(1, pszTag, "ERROR: Failed calling get_TypeDefinitionInterface(): %08X", hr);
      return fail();
    }
    if (FAILED(hr = definition->put_MajorRevision(nMajor))) {
      TRACE_DUMP(1, pszTag, "ERROR: Failed calling put_MajorRevision(%d): %08X", nMajor, hr);
      return fail();
    }
    // The value is taken from the definition before it is applied but compared only afterwards.
    // With 5 asked for and 4 read back, the definition has been applied by the time the call
    // answers 0.
    LONG major = 0;
    if (FAILED(hr = definition->get_MajorRevision(&major))) {
      TRACE_DUMP(1, pszTag, "ERROR: Failed calling get_MajorRevision(): %08X", hr);
      return fail();
    }
    CComPtr<IModuleDefinitionApply> apply;
    hr = module->QueryInterface(IID_IModuleDefinitionApply, reinterpret_cast<void**>(&apply));
    // hr carries on from QueryInterface to ApplyTypeDefinition, so the one test below covers a
    // missing interface and a refused definition.
    if (SUCCEEDED(hr) && apply != nullptr) hr = apply->ApplyTypeDefinition(definition);
    if (FAILED(hr) || apply == nullptr) {
      TRACE_DUMP(1, pszTag, "ERROR: Failed calling ApplyTypeDefinition(): %08X", hr);
      return fail();
    }
    if (major != nMajor) {
      TRACE_DUMP(1, pszTag, "ERROR: Major Revision not set: %d %d", static_cast<int>(major), nMajor);
      return fail();
    }
  }
  // A failed major change has returned by now, so the minor is written only after the requested
  // major was accepted. If the minor then fails, the major stays changed.
  if (bMinorChanged) {
    if (FAILED(hr = module->put_MinorRevision(nMinor))) {
      TRACE_DUMP(1, pszTag, "ERROR: calling put_MinorRevision(%d): %08X", nMinor, hr);
      return fail();
    }
    LONG minor = 0;
    if (FAILED(hr = module->get_MinorRevision(&minor))) {
      TRACE_DUMP(1, pszTag, "ERROR: calling get_MinorRevision(): %08X", hr);
      return fail();
    }
    if (minor != nMinor) {
      TRACE_DUMP(1, pszTag, "ERROR: Minor Revision not set: %d %d", static_cast<int>(minor), nMinor);
      return fail();
    }
  }
  return 1;
}
