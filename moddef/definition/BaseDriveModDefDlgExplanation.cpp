// The explanation of why the definition cannot be changed now, the controller's mode and safety information,
// and the default tag names of the module data grid.
#include "PVComponents/ErrorTexts.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "definition/ModDefIds.h"
#include "host/ModuleData.h"
#include "host/PanelFramework.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

}  // namespace

// Works out the one sentence that tells the user why the definition cannot be changed now, and
// writes the default tag names into the data grid. UpdateIOControls ends with UpdateExplanation
// when no error stands in the way, and that method draws on IsControllerOnline and
// GetControllerSafetyInfo. The longer methods set m_csErrorSource on entry to name themselves in
// an error, so a nested call replaces the caller's name. The check declared here lets a new module
// be changed at all times and leaves an existing one to the base class.
BOOL CBaseDriveModDefDlg::CanChangeModuleDefinition() {
  return m_bIsNewModule ? TRUE : CModDefDlg::CanChangeModuleDefinition();
}

// Either pointer may be null when the caller does not need that value. On FALSE, neither target
// has been written.
BOOL CBaseDriveModDefDlg::GetControllerSafetyInfo(int* isSafetyController, int* controllerMajorRevision) {
  IModule* module = GetModule();
  if (module == nullptr) return FALSE;
  CComPtr<IControllerSafetyInfo> safety;
  if (FAILED(module->QueryInterface(IID_IControllerSafetyInfo, reinterpret_cast<void**>(&safety))) || safety == nullptr)
    return FALSE;
  // The zeros stand if the query fails without writing, and the method still returns TRUE.
  LONG first = 0, second = 0;
  // The query's own result is not what the callers ask: they only need to know whether the module answers.
  safety->GetSafetyInfo(&first, &second);
  if (isSafetyController != nullptr) *isSafetyController = static_cast<int>(first);
  if (controllerMajorRevision != nullptr) *controllerMajorRevision = static_cast<int>(second);
  return TRUE;
}

// The return value tells whether the mode could be read; the answer itself goes through the
// pointer.
BOOL CBaseDriveModDefDlg::IsControllerOnline(BOOL* online) {
  m_csErrorSource = u"CBaseDriveModDefDlg::IsControllerOnline()";
  // Written before anything can fail, so a caller that ignores the return value, as
  // UpdateIOControls does, reads offline.
  if (online != nullptr) *online = FALSE;
  LONG mode = 0;
  CComPtr<IPVTessarProperties> properties = GetIPVTessarProperties();
  const HRESULT hr = properties != nullptr ? properties->GetTessarMode(&mode) : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(u"IsControllerOnline", 1), "ERROR: Call to GetTessarMode(): %08X", Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return FALSE;
  }
  if (online != nullptr) *online = IsControllerModeOnline(static_cast<int>(mode)) ? TRUE : FALSE;
  return TRUE;
}

// Collects every fact first and then picks at most one text. A return of FALSE comes before the
// explanation control is touched, so it keeps what it showed.
BOOL CBaseDriveModDefDlg::UpdateExplanation() {
  constexpr const WCHAR* kMethod = u"UpdateExplanation";
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateExplanation()";
  CComPtr<IPVTessarProperties> properties = GetIPVTessarProperties();
  LONG mode = 0, redundancy = 0, dirty = 0, dirtyHint = 0;
  HRESULT hr = properties != nullptr ? properties->GetTessarMode(&mode) : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to GetTessarMode(): %08X", Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return FALSE;
  }
  hr = properties->GetRedundancyState(&redundancy);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to GetRedundancyState(): %08X", Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return FALSE;
  }
  CComQIPtr<IPVModDefParent> parent(GetParentComponent());
  hr = parent != nullptr ? parent->GetProfileDirtyState(&dirty, &dirtyHint) : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Call to GetProfileDirtyState(): %08X", Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return FALSE;
  }
  int isSafetyController = 0, controllerRevision = 0;
  // This failure is only traced: unlike the three above it raises no error explanation.
  if (!GetControllerSafetyInfo(&isSafetyController, &controllerRevision)) {
    TRACE_DUMP(1, Tag(kMethod, 4), "ERROR: GetControllerSafetyInfo() failed");
    return FALSE;
  }
  LONG modelOnline = 1;
  hr = m_spIDriveModule != nullptr ? m_spIDriveModule->GetModuleAttributeFlag(
                                         drive_module::kModuleWorking, drive_module::kFlagOnline, 0, 0, &modelOnline)
                                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 5), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", drive_module::kModuleWorking,
               drive_module::kFlagOnline, Hex(hr));
    // Unknown counts as online, the stricter reading: with a nonzero mode it keeps the
    // controller-online text even for a new module.
    modelOnline = 1;
  }
  BOOL controllerOnline = FALSE;
  if (!IsControllerOnline(&controllerOnline)) return FALSE;
  // IsControllerOnline has put its own name here, so this method's name is set again.
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateExplanation()";

  const bool safetyCardConfig =
      m_lConfigID == device_codes::kFormatLinksAndCard || m_lConfigID == device_codes::kFormatCardOnly;
  // The card-only format hides the code and revision list controls, so the reasons about database,
  // codes and port are skipped for it.
  const bool withDatabaseSteps = m_lConfigID != device_codes::kFormatCardOnly;
  HWND revisionList =
      m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kRevisionList) : nullptr;
  // A list control that does not exist is not an empty one; the revision then gets the
  // not-in-database text.
  const bool revisionListEmpty =
      revisionList != nullptr && ::SendMessageW(revisionList, LB_GETCOUNT, 0, 0) == 0;
  // A major revision choice that offers revisions but none of them is the drive's shows blank: say why.
  HWND majorChoice =
      m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kMajorRevisionChoice) : nullptr;
  const bool revisionNotOffered = majorChoice != nullptr && ::SendMessageW(majorChoice, CB_GETCOUNT, 0, 0) > 0 &&
                                  ::SendMessageW(majorChoice, CB_GETCURSEL, 0, 0) == CB_ERR;
  // The first match wins, so controller and project reasons come before those of the drive. Take a
  // new module without safety lock or card format, in mode 1 with modelOnline 0: controller
  // revision 16 stops at kStrControllerOnline, while 20 goes on to the redundancy test. The
  // pending-changes mask accepts a hint of 6, since 6 & 3 is 2, but not 4. Zero at the end means
  // there is nothing to explain.
  UINT text = 0;
  if (m_bIsSafetyLocked == 1)
    text = moddef_ids::kStrSafetyLocked;
  else if (mode == 4)
    text = moddef_ids::kStrProjectReadOnly;
  else if (safetyCardConfig && controllerOnline)
    text = moddef_ids::kStrSafetyCardControllerOnline;
  else if (mode == 8)
    text = moddef_ids::kStrControllerMode;
  else if (mode != 0 && (controllerRevision < 17 || modelOnline != 0 || !m_bIsNewModule))
    text = moddef_ids::kStrControllerOnline;
  else if (redundancy == 1)
    text = moddef_ids::kStrControllerRedundant;
  else if (dirty == -1 && (dirtyHint & 3) != 0 && !m_bIsNewModule)
    text = moddef_ids::kStrOtherChangesPending;
  else if (!m_bIsValidRevision && withDatabaseSteps && revisionListEmpty)
    text = m_bIsMultiDrive ? moddef_ids::kStrDefinitionIncomplete : moddef_ids::kStrNoRevisionInDatabase;
  else if (!m_bIsValidRevision && withDatabaseSteps)
    text = m_bIsMultiDrive ? moddef_ids::kStrSlotRevisionNotInDatabase : moddef_ids::kStrRevisionNotInDatabase;
  else if (!m_bIsValidConfigCode && withDatabaseSteps)
    text = moddef_ids::kStrConfigCodeInvalid;
  else if (!HasCommPort() && withDatabaseSteps)
    text = moddef_ids::kStrDefinitionIncomplete;
  else if (m_nReplacedConfigCode >= 0 && withDatabaseSteps)
    text = moddef_ids::kStrConfigCodeReplaced;
  else if (revisionNotOffered && withDatabaseSteps)
    text = moddef_ids::kStrRevisionNotOffered;
  else if (m_lConfigID == device_codes::kFormatCardOnly && m_bNoOtherCardOnlyMajor)
    text = moddef_ids::kStrNoOtherCardOnlyMajor;

  if (HWND explanation =
          m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kExplanationText) : nullptr) {
    // With no reason the control is only hidden; its old text stays in it unseen.
    if (text != 0) {
      CString shown = LoadResourceText(text);
      // This text is a format string and takes the replaced code. Codes from 0 up are real ones,
      // and a negative member means nothing was replaced.
      if (text == moddef_ids::kStrConfigCodeReplaced) shown.Format(LoadResourceText(text), m_nReplacedConfigCode);
      ::SetWindowTextW(explanation, shown.GetString());
      ::ShowWindow(explanation, SW_SHOW);
    } else {
      ::ShowWindow(explanation, SW_HIDE);
    }
  }
  return TRUE;
}

// Reads four predefined tags, keeps each as the drive module gives it, and shows a translated copy
// in the grid. If one fails, the cells before it stay written.
BOOL CBaseDriveModDefDlg::UpdateDefaultTags() {
  constexpr const WCHAR* kMethod = u"UpdateDefaultTags";
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateDefaultTags()";
  // Such a drive has no default tags to fill in, which is a success.
  if (m_bIsFennick) return TRUE;
  CGXGridCore* grid = DataGridCore(kMethod);
  if (grid == nullptr) return FALSE;
  if (m_spIDriveModule == nullptr) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: no IDriveModule");
    ShowErrorExplanation(m_csErrorSource);
    return FALSE;
  }
  CGXGridParam* param = grid->GetParam();
  // While the grid's read-only lock is on, it refuses changes to read-only cells, and the tag
  // cells are made read-only below. The lock has to be off for a second run to write them.
  const BOOL wasLocked = param != nullptr && param->IsLockReadOnly();
  if (wasLocked) param->SetLockReadOnly(FALSE);
  // Every exit from here on must call this, and it locks again only if the grid was locked on
  // entry.
  auto restoreLock = [&] {
    if (wasLocked) param->SetLockReadOnly(TRUE);
  };
  const ROWCOL park = static_cast<ROWCOL>(m_nGridParkColumn), value = static_cast<ROWCOL>(m_nGridValueColumn);
  // In the four-row layout each tag spans two rows, 1 to 2 and 3 to 4, in both columns. The flag
  // keeps the cells from being covered again on later calls.
  if (m_bFourRowTagLayout == 1 && !m_bTagCellsCovered) {
    for (ROWCOL column : {park, value}) {
      grid->SetCoveredCellsRowCol(1, column, 2, column);
      grid->SetCoveredCellsRowCol(3, column, 4, column);
    }
    m_bTagCellsCovered = 1;
  }
  // The second tag starts at row 3, the top of the second covered pair, or at row 2 when nothing
  // is covered.
  const ROWCOL secondRow = m_bFourRowTagLayout ? 3 : 2;
  struct TagCell {
    int type;
    ROWCOL row;
    ROWCOL column;
  };
  // The position in this table is also the index into m_csDefaultTag: type 102 lands in slot 2.
  // Reordering the rows would change which default each slot holds.
  const TagCell cells[] = {{100, 1, value}, {101, secondRow, value}, {102, 1, park}, {103, secondRow, park}};
  for (size_t index = 0; index < std::size(cells); ++index) {
    const TagCell& cell = cells[index];
    CComBSTR tagText;
    const HRESULT hr = m_spIDriveModule->GetPredefinedTag(cell.type, &tagText);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Failed call to GetPredefinedTag(%d): %08X", cell.type, Hex(hr));
      // The lock goes back on before the explanation, which refreshes the dialog's controls.
      restoreLock();
      ShowErrorExplanation(m_csErrorSource);
      return FALSE;
    }
    m_csDefaultTag[index] = tagText.m_str != nullptr ? CString(tagText.m_str) : CString();
    // Only the copy is translated, so the stored default keeps the original name.
    CString shown = m_csDefaultTag[index];
    TranslateCommandStatusWord(shown);
    CGXStyle style;
    // The cell stays enabled but read-only, unlike the locked look of UpdateIOControls, which
    // disables it as well.
    style.SetValue(shown).SetEnabled(TRUE).SetReadOnly(TRUE).SetInterior(kGridButtonFace);
    grid->SetStyleRange(CGXRange(cell.row, cell.column), style);
    TRACE_DUMP(3, Tag(kMethod, 3), "csTagText: %s", shown.GetString());
  }
  restoreLock();
  return TRUE;
}
