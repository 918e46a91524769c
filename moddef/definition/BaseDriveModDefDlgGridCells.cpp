// The cells of the module data grid: every write goes through here, so that one rule decides whether a written
// cell may be edited, and so that the grid's read-only lock is lifted only for the dialog's own writes.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"

namespace {

constexpr UINT kStyleFlags = 2, kParkFlags = 10;

// Lifts the parameter object's read-only lock for the dialog's own write and sets it again afterwards.
class GridWriteUnlock {
 public:
  explicit GridWriteUnlock(CGXGridCore& grid) : m_param(grid.GetParam()) {
    m_bWasLocked = m_param != nullptr && m_param->IsLockReadOnly();
    if (m_bWasLocked) m_param->SetLockReadOnly(FALSE);
  }
  ~GridWriteUnlock() {
    if (m_bWasLocked) m_param->SetLockReadOnly(TRUE);
  }
  GridWriteUnlock(const GridWriteUnlock&) = delete;
  GridWriteUnlock& operator=(const GridWriteUnlock&) = delete;

 private:
  CGXGridParam* m_param;
  BOOL m_bWasLocked = FALSE;
};

}  // namespace

CGXGridCore* CBaseDriveModDefDlg::DataGridCore(const WCHAR* operation) {
  HWND grid = m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kDataGrid) : nullptr;
  auto* core = grid != nullptr ? dynamic_cast<CGXGridWnd*>(CWnd::FromHandlePermanent(grid)) : nullptr;
  if (core == nullptr) {
    CString what;
    what.Format(u"%s (the module data grid)", operation);
    TraceMissingControl(what.GetString());
  }
  return core;
}

BOOL CBaseDriveModDefDlg::IsGridEditingLocked() {
  if (!m_bIsValidRevision || m_bErrorState) return TRUE;
  if (m_bIsNewModule) return FALSE;
  return m_bParentLocksDefinition || !CanChangeModuleDefinition() ? TRUE : FALSE;
}

BOOL CBaseDriveModDefDlg::ApplyGridCellStyle(const CGXRange& range, CGXStyle style) {
  CGXGridCore* grid = DataGridCore(u"ApplyGridCellStyle");
  if (grid == nullptr) return FALSE;
  if (IsGridEditingLocked()) style.SetEnabled(FALSE).SetReadOnly(TRUE).SetInterior(kGridButtonFace);
  GridWriteUnlock unlock(*grid);
  return grid->SetStyleRange(range, style, gxOverride, 0, kStyleFlags);
}

BOOL CBaseDriveModDefDlg::SetGridRangeReadOnly(const CGXRange& range) {
  CGXGridCore* grid = DataGridCore(u"SetGridRangeReadOnly");
  if (grid == nullptr) return FALSE;
  // Park the current cell outside the range, so that no cell of it is being edited while it changes.
  grid->SetCurrentCell(1, static_cast<ROWCOL>(m_nGridParkColumn), kParkFlags);
  GridWriteUnlock unlock(*grid);
  CGXStyle style;
  style.SetControl(GX_IDS_CTRL_STATICTEXT).SetEnabled(FALSE).SetReadOnly(TRUE).SetInterior(kGridButtonFace);
  // The grid kit here keeps no per-cell control settings, so nothing is left to adjust cell by cell.
  return grid->SetStyleRange(range, style, gxOverride, 0, kStyleFlags);
}

BOOL CBaseDriveModDefDlg::SetGridCellValue(ROWCOL row, ROWCOL column, const CString& value) {
  CGXGridCore* grid = DataGridCore(u"SetGridCellValue");
  if (grid == nullptr) return FALSE;
  CGXStyle present;
  if (!grid->GetStyleRowCol(row, column, present, gxCopy, 0)) return FALSE;
  CGXStyle style;
  style.SetValue(value);
  const BOOL applied = ApplyGridCellStyle(CGXRange(row, column), style);
  if (applied && grid->IsCurrentCell(row, column)) {
    if (CGXControl* control = grid->GetControl(row, column)) {
      control->SetCurrentText(value);
      control->Refresh();
    }
    grid->RedrawRowCol(row, column, kStyleFlags, TRUE);
  }
  return applied;
}

CString CBaseDriveModDefDlg::GetGridCellText(ROWCOL row, ROWCOL column) {
  CString text;
  CGXGridCore* grid = DataGridCore(u"GetGridCellText");
  if (grid == nullptr) return text;
  if (grid->IsCurrentCell(row, column)) {
    if (CGXControl* control = grid->GetControl(row, column)) {
      control->GetCurrentText(text);
      return text;
    }
  }
  CGXStyle style;
  if (grid->GetStyleRowCol(row, column, style, gxCopy, 0)) text = style.GetValue();
  return text;
}

BOOL CBaseDriveModDefDlg::SetParameterNameCell(ROWCOL row, ROWCOL column, int parameter) {
  const int tagInstance = m_pnTagSchemaInstance != nullptr ? *m_pnTagSchemaInstance : 0;
  if (tagInstance < 1) return FALSE;
  CComBSTR name;
  if (m_pIQXDriveParameter == nullptr || FAILED(m_pIQXDriveParameter->GetParameterName(tagInstance, parameter, &name)))
    name.Empty();
  CString text = name.m_str != nullptr ? CString(name.m_str) : CString();
  if (m_bEnglishTagsShown || m_nDeviceLanguageCode == 0) MakeValidTagName(text, true);
  HWND nameFirst =
      m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kSortByNameCheck) : nullptr;
  CString cell;
  if (nameFirst != nullptr && ::SendMessageW(nameFirst, BM_GETCHECK, 0, 0) == BST_UNCHECKED)
    cell.Format(u"%d - %s", parameter, text.GetString());
  else
    cell.Format(u"%s - %d", text.GetString(), parameter);
  SetGridCellValue(row, column, cell);
  return TRUE;
}
