// The network reference and network start settings of the drives in the cache tree: whether a drive's stored
// setting already points at the port of the connected communication module, the write of that port into the
// setting, and the follow-up marks after such a write. A dry run decides and marks exactly as the real run
// does, without writing.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

// Each setting is read under one type number and written under another: 3036 goes with 3023, 3037
// with 3025. ApplyNetworkSetting() takes the pair as two arguments, so they must be passed from
// the same line.
constexpr LONG kReferenceSourceRead = 3036, kReferenceSourceWrite = 3023;
constexpr LONG kStartSourceRead = 3037, kStartSourceWrite = 3025;
constexpr LONG kBaseDriveModDefDlgNetworkNetworkReferenceDataType = 3024;
// Families whose reference setting may also name port 15.
constexpr LONG kPortFifteenReference = 15;
// The last port is included: a multi-drive module has its ports 0 to 4 reset in
// ApplyNetworkSettings(), any other module only port 0.
constexpr int kMultiDriveLastPort = 4;
// The label of the data grid's reference check box.
constexpr UINT kNetworkReferenceLabel = 177;

bool TakesPortFifteenReference(int family) { return family == 72 || family == 73 || family == 74; }

}  // namespace

// Collects what a decision needs in three reads: the port of the connected communication module,
// the schema instance of the given drive port, and the stored setting of that instance. The result
// is cleared first and filled only when all three have succeeded, so after FALSE it holds nothing
// usable.
BOOL CBaseDriveModDefDlg::ReadNetworkSetting(const WCHAR* method, int port, LONG readType, NetworkSetting& setting) {
  setting = {};
  int commPort = 0;
  HRESULT hr = m_spIDriveModule != nullptr
                   ? m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache,
                                                          drive_module::kAttrConnectedCommPort, 0, &commPort)
                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(method, 1), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kAttrConnectedCommPort, Hex(hr));
    return FALSE;
  }
  int schemaInstance = 0;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port,
                                            &schemaInstance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(method, 2), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kAttrPortSchemaInstance, Hex(hr));
    return FALSE;
  }
  // The instance is the key for the next read and for a later write, so zero or a negative number
  // ends the read even though the call itself succeeded.
  if (schemaInstance <= 0) {
    TRACE_DUMP(1, Tag(method, 3), "ERROR: Invalid schema instance: %d", schemaInstance);
    return FALSE;
  }
  LONG value = -1, status = 0;
  CComBSTR data(u"");
  // A null schema manager becomes E_POINTER, so it takes the same traced failure path as a failed
  // call.
  hr = m_pIQXDriveSchemaManager != nullptr
           ? m_pIQXDriveSchemaManager->GetGenericData(schemaInstance, readType, &data, &value, &status)
           : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(method, 4), "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", Hex(hr),
               static_cast<int>(readType), m_nCachedSchemaInstance);
    return FALSE;
  }
  setting.commPort = commPort;
  setting.schemaInstance = schemaInstance;
  setting.value = value;
  // The data text is kept beside the number because SetGenericData() is given it back unchanged;
  // only the number is replaced by the network port.
  setting.data = data;
  return TRUE;
}

// Tells whether a stored value is fine as it stands: zero, the network port itself, or 15 where
// that is accepted. With the network on port 4, the values 0 and 4 are left and 2 is not; 15 is
// left only when acceptPortFifteen is set.
BOOL CBaseDriveModDefDlg::LeavesNetworkSetting(const NetworkSetting& setting, BOOL acceptPortFifteen) {
  return setting.value == 0 || setting.value == setting.commPort ||
                 (acceptPortFifteen && setting.value == kPortFifteenReference)
             ? TRUE
             : FALSE;
}

// A setting that differs from the network port is rewritten (unless this is a dry run) and marked.
void CBaseDriveModDefDlg::ApplyNetworkSetting(const WCHAR* method, int port, BOOL checkOnly, LONG readType,
                                              LONG writeType, BOOL acceptPortFifteen, BOOL& changedFlag) {
  CWaitCursor wait;
  NetworkSetting setting;
  // A setting that cannot be read is neither written nor marked, in a dry run as in a real one.
  if (!ReadNetworkSetting(method, port, readType, setting)) return;
  if (LeavesNetworkSetting(setting, acceptPortFifteen)) return;
  // A dry run skips the write but still reaches the mark below. A real run whose write fails
  // returns before it, so after a real run the mark stands for a write that succeeded.
  if (!checkOnly) {
    LONG status = 0;
    const HRESULT hr =
        m_pIQXDriveSchemaManager->SetGenericData(setting.schemaInstance, writeType, setting.data, setting.commPort, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(method, 5), "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", Hex(hr),
                 static_cast<int>(writeType), m_nCachedSchemaInstance);
      return;
    }
  }
  // The mark is only ever set here, never cleared, so it also keeps the result of an earlier run.
  changedFlag = 1;
}

// Whether a stored 15 may stay depends on the device family; for families 72, 73 and 74 such a
// setting is left alone and not marked.
void CBaseDriveModDefDlg::ApplyNetworkReference(int port, BOOL checkOnly) {
  ApplyNetworkSetting(u"ApplyNetworkReference", port, checkOnly, kReferenceSourceRead, kReferenceSourceWrite,
                      TakesPortFifteenReference(m_nDeviceFamilyCode), m_bNetworkReferenceChanged);
}

// The start setting has no exception for port 15: a stored 15 is rewritten whenever the network is
// on another port.
void CBaseDriveModDefDlg::ApplyNetworkStart(int port, BOOL checkOnly) {
  ApplyNetworkSetting(u"ApplyNetworkStart", port, checkOnly, kStartSourceRead, kStartSourceWrite, FALSE,
                      m_bNetworkStartChanged);
}

// Uses the same test as ApplyNetworkSetting(), so it answers TRUE exactly when an apply would want
// to rewrite the reference. A failed read answers FALSE.
BOOL CBaseDriveModDefDlg::CanChangeNetworkReference(int port) {
  NetworkSetting setting;
  return ReadNetworkSetting(u"CanChangeNetworkReference", port, kReferenceSourceRead, setting) &&
                 !LeavesNetworkSetting(setting, TakesPortFifteenReference(m_nDeviceFamilyCode))
             ? TRUE
             : FALSE;
}

// The stored capability is tested first, so a drive with the value 0 costs no reads. Only port 0
// is looked at, the same port ApplyNetworkSettings() writes.
BOOL CBaseDriveModDefDlg::IsNetworkReferenceCellOffered() {
  return m_nNetworkReferenceData != 0 && CanChangeNetworkReference(0) ? TRUE : FALSE;
}

// Turns a grid cell into the reference check box and ticks it when the setting already fits. The
// position is stored before anything can fail, because the update and the checked query work from
// it; row 0 there means that no such cell exists.
void CBaseDriveModDefDlg::InitNetworkReferenceCell(ROWCOL row, ROWCOL column, CGXStyle frame) {
  m_nReferenceCellRow = row;
  m_nReferenceCellColumn = column;
  CGXGridParam* param = m_gridModData.GetParam();
  if (param == nullptr) return;
  // The frame arrives by value, so these additions do not reach the caller's style.
  frame.SetChoiceList(LoadResourceText(kNetworkReferenceLabel))
      .SetControl(GX_IDS_CTRL_CHECKBOX)
      .SetEnabled(TRUE)
      .SetReadOnly(FALSE)
      .SetInterior(kGridButtonFace);
  const BOOL styled = ApplyGridCellStyle(CGXRange(row, column), frame);
  BOOL consistent = 0;
  // This call does more than answer: on the first opening of a new module it also stores the
  // capability value that IsNetworkReferenceCellOffered() tests later.
  IsNetworkReferenceConsistent(0, &consistent);
  if (!styled || !consistent) return;
  // The lock is put back to what it was and not simply switched on, since a caller may be filling
  // the grid with the lock already lifted.
  const BOOL locked = param->IsLockReadOnly();
  param->SetLockReadOnly(FALSE);
  m_gridModData.SetValueRange(CGXRange(row, column), u"1");
  param->SetLockReadOnly(locked);
}

void CBaseDriveModDefDlg::UpdateNetworkReferenceCell() {
  if (m_nReferenceCellRow == 0) return;
  // The style carries only the enabled and read-only attributes, always as opposites: an offered
  // cell is enabled and writable, any other is disabled and read-only.
  CGXStyle reference;
  const BOOL offered = IsNetworkReferenceCellOffered();
  reference.SetEnabled(offered).SetReadOnly(!offered);
  ApplyGridCellStyle(CGXRange(m_nReferenceCellRow, m_nReferenceCellColumn), reference);
}

// A tick counts only while the cell is enabled, so a box that is ticked because the setting
// already fits but is not offered gives FALSE. The position and window tests come first because
// the grid is queried only after them, and GetEnabled() means something only when the style
// includes that attribute.
BOOL CBaseDriveModDefDlg::IsNetworkReferenceCellChecked() {
  CGXStyle style;
  return m_nReferenceCellRow != 0 && m_gridModData.m_hWnd != nullptr &&
                 m_gridModData.GetStyleRowCol(m_nReferenceCellRow, m_nReferenceCellColumn, style) &&
                 style.GetIncludeEnabled() && style.GetEnabled() && style.GetValue() == u"1"
             ? TRUE
             : FALSE;
}

// The counterpart for the start setting, with port 15 not accepted: a stored 15 with the network
// on port 4 can be changed.
BOOL CBaseDriveModDefDlg::CanChangeNetworkStart(int port) {
  NetworkSetting setting;
  return ReadNetworkSetting(u"CanChangeNetworkStart", port, kStartSourceRead, setting) &&
                 !LeavesNetworkSetting(setting, FALSE)
             ? TRUE
             : FALSE;
}

// Both parts are needed: a new module that is opened again has a higher sequence number and is
// then judged by its stored settings like an existing one.
BOOL CBaseDriveModDefDlg::IsFirstOpeningOfNewModule() const { return m_bIsNewModule && m_nOpenSequence == 1; }

void CBaseDriveModDefDlg::IsNetworkReferenceConsistent(int port, BOOL* consistent) {
  // The answer is set to FALSE before the tests below, so each early return leaves a definite "not
  // consistent" behind.
  if (consistent == nullptr) return;
  *consistent = FALSE;
  if (m_lConfigID == device_codes::kFormatCardOnly) return;
  if (IsFirstOpeningOfNewModule()) {
    // The reference cell of a new module starts as the drive's capability says.
    CComBSTR text;
    // The capability is read from the cached schema instance and not from a stored port setting.
    // Any value other than 0 counts as consistent and leads to a ticked box; 0 leaves it unticked.
    LONG value = 0, status = 0;
    if (m_pIQXDriveSchemaManager != nullptr &&
        SUCCEEDED(m_pIQXDriveSchemaManager->GetGenericData(m_nCachedSchemaInstance, kBaseDriveModDefDlgNetworkNetworkReferenceDataType, &text,
                                                           &value, &status))) {
      m_nNetworkReferenceData = static_cast<int>(value);
      m_bNetworkReferenceDataRead = 1;
    }
    *consistent = static_cast<BOOL>(value);
    return;
  }
  NetworkSetting setting;
  if (!ReadNetworkSetting(u"IsNetworkReferenceConsistent", port, kReferenceSourceRead, setting)) return;
  *consistent = LeavesNetworkSetting(setting, TakesPortFifteenReference(m_nDeviceFamilyCode));
}

// On the first opening of a new module the start setting is taken as consistent without any read,
// whereas the reference follows the drive's capability.
void CBaseDriveModDefDlg::IsNetworkStartConsistent(int port, BOOL* consistent) {
  if (consistent == nullptr) return;
  *consistent = FALSE;
  if (IsFirstOpeningOfNewModule()) {
    *consistent = TRUE;
    return;
  }
  NetworkSetting setting;
  if (!ReadNetworkSetting(u"IsNetworkStartConsistent", port, kStartSourceRead, setting)) return;
  *consistent = LeavesNetworkSetting(setting, FALSE);
}

// Applies the reference for port 0 if its box is ticked, then does the follow-up work in the
// module. A dry run stops after the marks, before any command is sent. The start mark is tested
// too, because ApplyNetworkStart() may have set it earlier.
BOOL CBaseDriveModDefDlg::ApplyNetworkSettings(BOOL checkOnly) {
  // The check-only run marks what the real one writes: both take the same choice.
  if (IsNetworkReferenceCellChecked()) ApplyNetworkReference(0, checkOnly);
  if (checkOnly || (!m_bNetworkReferenceChanged && !m_bNetworkStartChanged)) return TRUE;
  if (m_spIDriveModule == nullptr) return TRUE;
  int result = 0;
  m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdSetModified, 1, 0, &result);
  // The loop includes the last port, so a multi-drive module gets five reset commands, for ports 0
  // to 4, and any other module gets one.
  const int lastPort = m_bIsMultiDrive ? kMultiDriveLastPort : 0;
  for (int port = 0; port <= lastPort; ++port)
    m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdResetPortCcvInfo, port, -1, &result);
  return TRUE;
}
