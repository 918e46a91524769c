// The multi-drive dialog's revision choices: they move the adapter's port of the cache tree, not a drive's.
#include "PVComponents/TraceLog.h"
#include "families/MultiDriveTrace.h"
#include "families/VK4MultiDriveModDefDlg.h"
#include "services/DriveModuleCodes.h"

using multi_drive_trace::MultiTag;

namespace {

// Attribute 506 is read from the adapter's schema instance once the revision has moved; only the
// value 3 sets m_bCommModuleDualPort.
constexpr LONG kAdapterPortKindAttribute = 506, kAdapterDualPort = 3;

}  // namespace

// Compares the selected revision with the current one, replaces an unusable minor, moves the
// adapter's port in the cache tree, then rereads the schema instances that depend on it. The
// return value tells success from failure, while `changed` tells whether anything moved: an
// unchanged selection returns 1 with `changed` at 0, so callers must test both.
BOOL CVK4MultiDriveModDefDlg::UpdateCacheForRevisionChange(BOOL* changed) {
  constexpr const WCHAR* kMethod = u"UpdateCacheForRevisionChange";
  const CString source = u"CVK4MultiDriveModDefDlg::UpdateCacheForRevisionChange()";
  if (changed != nullptr) *changed = 0;
  int major = m_nMajorRevision, minor = m_nMinorRevision;
  // A failed read may have touched the local, so it is set back to the current revision and counts
  // as no change.
  if (!SelectedMajorRevision(&major)) major = m_nMajorRevision;
  if (!SelectedMinorRevision(&minor)) minor = m_nMinorRevision;
  if (major == m_nMajorRevision && minor == m_nMinorRevision) return 1;
  if (m_spIDriveModule == nullptr) return 0;
  BOOL valid = 0;
  if (!IsNewRevisionValid(major, minor, &valid)) return 0;
  // A new major may not offer the minor still selected. With 4.2 current, major 5 selected and a
  // range of 1 to 3 without a valid 2, the minor becomes 3 and is checked again. Under an
  // unchanged major no substitute is sought.
  if (!valid && major != m_nMajorRevision) {
    int lowest = 0, highest = 0;
    const HRESULT hr =
        m_spIDriveModule->GetHostMinorRevisionRange(drive_module::kModuleCache, major, &lowest, &highest);
    if (FAILED(hr)) {
      TRACE_DUMP(1, MultiTag(kMethod, 1), "ERROR: Call to GetHostMinorRevisionRange(): %08X MajorRev: %d",
                 multi_drive_trace::Hex(hr), major);
      ShowErrorExplanation(source);
      return 0;
    }
    minor = highest;
    if (!IsNewRevisionValid(major, minor, &valid)) return 0;
    if (!valid) {
      ShowErrorExplanation(source);
      return 0;
    }
  }
  int port = 0;
  HRESULT hr =
      m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, 0, &port);
  // Port 0 is refused as well as a failed read, so the change below can't be applied to port 0 in
  // place of the adapter's port.
  if (FAILED(hr) || port <= 0) {
    TRACE_DUMP(1, MultiTag(kMethod, 2), "ERROR: Invalid connected comm module port: %d", port);
    return 0;
  }
  int instance = 0;
  hr = m_spIDriveModule->ChangeFirmwareRevision(drive_module::kModuleCache, port, major, minor, &instance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(kMethod, 3), "ERROR: Call to ChangeFirmwareRevision(): %08X MajorRev: %d MinorRev: %d",
               multi_drive_trace::Hex(hr), major, minor);
    ShowErrorExplanation(source);
    return 0;
  }
  // From here on the members follow the moved tree. The English instance keeps its old value when
  // its read fails, whereas the adapter's instance drops to 0 and ends the method.
  m_nCachedSchemaInstance = instance;
  int english = m_nCachedEnglishSchemaInstance;
  if (SUCCEEDED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish,
                                                     drive_module::kAttrPortSchemaInstance, 0, &english)))
    m_nCachedEnglishSchemaInstance = english;
  int adapter = 0;
  if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish,
                                                  drive_module::kAttrPortSchemaInstance, port, &adapter)))
    adapter = 0;
  m_nCommModuleSchemaInstance = adapter;
  if (adapter <= 0) {
    TRACE_DUMP(1, MultiTag(kMethod, 4), "ERROR: Invalid comm module schema instance: %d", adapter);
    return 0;
  }
  LONG kind = 0;
  // A missing schema manager becomes E_POINTER and takes the same error path as a failed read.
  hr = m_pIQXDriveSchemaManager != nullptr
           ? m_pIQXDriveSchemaManager->GetDeviceAttribute(adapter, kAdapterPortKindAttribute, &kind)
           : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(kMethod, 5), "ERROR: Call to GetDeviceAttribute(%d, %d): %08X", adapter,
               static_cast<int>(kAdapterPortKindAttribute), multi_drive_trace::Hex(hr));
    // The error state is set before the controls are refreshed, so that UpdateIOControls runs with
    // it already in place.
    m_bErrorState = 1;
    UpdateIOControls();
    return 0;
  }
  m_bCommModuleDualPort = kind == kAdapterDualPort ? TRUE : FALSE;
  if (changed != nullptr) *changed = 1;
  return 1;
}

// Runs the cache change first, then reloads the attributes from the moved tree, and only then
// rebuilds the minor choices and hands m_lConfigID to the type definition.
HRESULT CVK4MultiDriveModDefDlg::OnMajorRevChange() {
  TRACE_DUMP(3, MultiTag(u"OnMajorRevChange", 1), "m_nCachedSchemaInstance: %d", m_nCachedSchemaInstance);
  if (m_nCommModuleSchemaInstance <= 0) return E_FAIL;
  // Kept from before the reload, because the steps below can change m_nMinorRevision and the
  // comparison needs the old value.
  const int previousMinor = m_nMinorRevision;
  BOOL changed = 0;
  if (!UpdateCacheForRevisionChange(&changed)) return E_FAIL;
  // Accumulates with OR, so a later call without a change doesn't clear an earlier one.
  m_bRevisionChanged |= changed;
  if (!changed) return S_OK;
  if (!LoadDeviceAttributes(drive_module::kModuleCache)) return E_FAIL;
  if (!UpdateMinorRevisionControl(m_nMajorRevision)) return S_OK;
  if (m_nMinorRevision != previousMinor) CommitMinorRevisionChoice();
  UpdateExplanation();
  ITypeDefinition* definition = GetTypeDefinition();
  return definition != nullptr ? definition->put_ConfigID(m_lConfigID) : E_POINTER;
}

HRESULT CVK4MultiDriveModDefDlg::OnMinorRevChange() {
  TRACE_DUMP(3, MultiTag(u"OnMinorRevChange", 1), "m_nCachedSchemaInstance: %d", m_nCachedSchemaInstance);
  if (m_nCommModuleSchemaInstance <= 0) return E_FAIL;
  // A call that arrives while one is still running returns S_OK without touching the cache.
  if (m_bInMinorRevChange) return S_OK;
  m_bInMinorRevChange = 1;
  HRESULT hr = S_OK;
  BOOL changed = 0;
  if (!UpdateCacheForRevisionChange(&changed)) {
    hr = E_FAIL;
  } else if (changed) {
    if (!LoadDeviceAttributes(drive_module::kModuleCache)) {
      hr = E_FAIL;
    } else {
      UpdateExplanation();
      ITypeDefinition* definition = GetTypeDefinition();
      hr = definition != nullptr ? definition->put_ConfigID(m_lConfigID) : E_POINTER;
    }
  }
  // The branches above set hr instead of returning, so each path reaches this reset; an early
  // return would leave the guard set and turn later minor changes into no-ops.
  m_bInMinorRevChange = 0;
  return hr;
}
