/*
 * Shows each field of the type definition as a row with a label and a drop-down list, and writes
 * each choice back. CreateCells must run first: it binds the director, sizes the grid and stores
 * each field's key in its value cell, where later calls find it. FillValueCell works on the field
 * in m_bstrCurrentFieldKey, so callers set that key beforehand. A modified cell goes to the type
 * definition, then earlier choices below it are put back and those rows are filled again. The
 * remaining methods handle the enabled state, keyboard movement and layout.
 */
#include "controls/ModDefGrid.h"

#include <algorithm>

#include "PVComponents/TraceLog.h"
#include "controls/TextConverters.h"
#include "kpl/gfx/metrics.h"

BEGIN_MESSAGE_MAP(CModDefGrid, CGXGridWnd)
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

namespace {

// The kit's system colours: button face and window.
constexpr COLORREF kButtonFace = 0xEF000000;
constexpr COLORREF kWindowColor = 0xF9000000;
constexpr WORD kEllipsisAttribute = 52792;
constexpr int kScrollBarsOff = 8;
constexpr int kScrollBarsNeeded = 9;
constexpr UINT kMoveFlags = 10;  // GX_SCROLLINVIEW | GX_INVALIDATE

bool ModDefGridKeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

void Trace(const WCHAR* operation, int step, const CString& message) {
  CString tag;
  // The step tells which call of a method failed: step 2 of CreateCells is tagged "CreateCells
  // 02".
  tag.Format(u"  --CModDefGrid::%s %02d", operation, step);
  TRACE_DUMP(1, tag, "%s", message.GetString());
}

template <class... Args>
void TraceFormat(const WCHAR* operation, int step, const char* format, Args... args) {
  CString message;
  message.Format(kpl::fmt::FormatText<char16_t, Args...>(format), args...);
  Trace(operation, step, message);
}

// Cells hold a choice as the decimal text of its index; SetFieldValue turns that text back into a
// number.
CString Decimal(long value) {
  CString text;
  text.Format("%d", static_cast<int>(value));
  return text;
}

// The rectangle of a control of `parent` in the parent's client coordinates; FALSE when it is missing.
BOOL ChildRect(CWnd* parent, int id, CRect& rect) {
  CWnd* child = parent->GetDlgItem(id);
  if (child == nullptr) return FALSE;
  child->GetWindowRect(&rect);
  parent->ScreenToClient(&rect);
  return TRUE;
}

}  // namespace

// Both ids name controls of the parent window; LayOut takes the column positions and widths from
// them.
CModDefGrid::CModDefGrid(int leftAnchorId, int valueAnchorId)
    : m_nLeftAnchorId(leftAnchorId), m_nValueAnchorId(valueAnchorId) {}

// Null without a director, so one null test in the caller covers both the director and the type
// definition.
ITypeDefinition* CModDefGrid::TypeDefinition() {
  IModDefDirector* director = GetDirector();
  return director != nullptr ? director->GetTypeDefinition() : nullptr;
}

HRESULT CModDefGrid::CreateCells(IModDefDirector* director) {
  constexpr const WCHAR* kOperation = u"CreateCells";
  HRESULT hr = InitDirectedCtrl(director);
  if (FAILED(hr)) {
    TraceFormat(kOperation, 1, "ERROR: calling InitDirectedCtrl: %08X ", static_cast<unsigned>(hr));
    return hr;
  }
  ITypeDefinition* typeDefinition = TypeDefinition();
  if (typeDefinition == nullptr) return E_FAIL;
  SAFEARRAY* names = nullptr;
  SAFEARRAY* keys = nullptr;
  // The caller owns both arrays. They are handed to a guard below, so the early returns after it
  // need no clean-up of their own.
  hr = typeDefinition->get_Fields(&names, &keys);
  if (FAILED(hr)) {
    TraceFormat(kOperation, 2, "ERROR: calling get_Fields: %08X ", static_cast<unsigned>(hr));
    return hr;
  }
  // Both arrays are destroyed on every way out.
  struct Arrays {
    SAFEARRAY* a;
    SAFEARRAY* b;
    ~Arrays() {
      if (a != nullptr) SafeArrayDestroy(a);
      if (b != nullptr) SafeArrayDestroy(b);
    }
  } arrays{names, keys};

  // The value cells are drop-down lists whose value is the chosen item's index.
  if (auto* choice = dynamic_cast<CGXComboBoxWnd*>(GetRegisteredControl(GX_IDS_CTRL_CBS_DROPDOWNLIST))) {
    choice->m_bFillWithChoiceList = TRUE;
    choice->m_bDispChoice = TRUE;
    choice->m_bWantArrowKeys = TRUE;
  }

  if (names == nullptr || keys == nullptr) return E_FAIL;
  VARTYPE type = VT_EMPTY;
  hr = SafeArrayGetVartype(names, &type);
  if (FAILED(hr)) {
    TraceFormat(kOperation, 3, "ERROR: calling SafeArrayGetVartype: %08X ", static_cast<unsigned>(hr));
    return hr;
  }
  // The elements are read into CComBSTR below, which would free anything else wrongly.
  if (type != VT_BSTR) {
    TraceFormat(kOperation, 4, "ERROR: Invalid datatype: %d ", static_cast<int>(type));
    return E_FAIL;
  }
  LONG lower = 0, upper = -1;
  hr = SafeArrayGetLBound(names, 1, &lower);
  if (FAILED(hr)) {
    TraceFormat(kOperation, 5, "ERROR: calling SafeArrayGetLBound: %08X ", static_cast<unsigned>(hr));
    return hr;
  }
  hr = SafeArrayGetUBound(names, 1, &upper);
  if (FAILED(hr)) {
    TraceFormat(kOperation, 6, "ERROR: calling SafeArrayGetUBound: %08X ", static_cast<unsigned>(hr));
    return hr;
  }

  SetColCount(2);
  // Array index i becomes row i + 1, so the last index plus one is the row count: an upper bound
  // of 3 gives four rows, and the -1 of an empty array gives none.
  m_nFieldCount = std::max<LONG>(0, upper + 1);
  SetRowCount(static_cast<ROWCOL>(m_nFieldCount));
  // Only the header row and header column are hidden; fields start at row 1, labels at column 1.
  HideRows(0, 0);
  HideCols(0, 0);
  for (LONG i = std::max<LONG>(lower, 0); i <= upper; ++i) {
    CComBSTR name, key;
    // SafeArrayGetElement returns a copy of the string, which `name` and `key` free at the end of
    // each pass.
    hr = SafeArrayGetElement(names, &i, &name.m_str);
    if (SUCCEEDED(hr)) hr = SafeArrayGetElement(keys, &i, &key.m_str);
    if (FAILED(hr)) {
      TraceFormat(kOperation, 7, "ERROR: calling SafeArrayGetElement: %08X ", static_cast<unsigned>(hr));
      return hr;
    }
    // Must be set before FillValueCell, which takes no key and uses this one.
    m_bstrCurrentFieldKey = key;
    GetParam()->EnableUndo(FALSE);
    const ROWCOL row = static_cast<ROWCOL>(i + 1);
    CString label = name.m_str != nullptr ? CString(name.m_str) : CString();
    label += u":";
    CGXStyle nameStyle;
    nameStyle.SetControl(GX_IDS_CTRL_STATIC)
        .SetWrapText(FALSE)
        .SetHorizontalAlignment(DT_LEFT)
        .SetVerticalAlignment(DT_VCENTER)
        .SetUserAttribute(kEllipsisAttribute, CGXEllipseUserAttribute(1))
        .SetReadOnly(TRUE)
        .SetEnabled(FALSE)
        .SetInterior(kButtonFace)
        .SetValue(label);
    StoreStyleRowCol(row, 1, &nameStyle, gxOverride);
    // A locked grid refuses changes to read-only cells, made by code as well, so the lock is
    // lifted for the write and then put back as it was found.
    const BOOL locked = GetParam()->IsLockReadOnly();
    GetParam()->SetLockReadOnly(FALSE);
    // The key travels with the cell as a user attribute. FieldKeyOfRow, UpdateCells and
    // SetFieldValue rely on it to get from a row to its field.
    SetStyleRange(CGXRange(row, 2), CGXStyle()
                                        .SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST)
                                        .SetUserAttribute(kFieldKeyAttribute, CString(key.m_str)));
    GetParam()->SetLockReadOnly(locked);
    FillValueCell(row);
    // Seeds the kept choices with the initial state, so a field the user has not touched can be
    // restored too.
    RememberChoice(row);
  }
  // Needs the rows and m_nFieldCount from above, because EnableGrid walks over them.
  EnableGridFromDirector();
  hr = LayOut();
  ShowWindow(SW_SHOW);
  return hr;
}

// Rebuilds one row's list from the type definition. A null key is an error, whereas an empty one
// means that there is no field to show: the whole grid is hidden and the call succeeds.
HRESULT CModDefGrid::FillValueCell(ROWCOL row) {
  if (m_bstrCurrentFieldKey.m_str == nullptr) return E_FAIL;
  if (SysStringLen(m_bstrCurrentFieldKey.m_str) == 0) {
    ShowWindow(SW_HIDE);
    return S_OK;
  }
  ITypeDefinition* typeDefinition = TypeDefinition();
  if (typeDefinition == nullptr) return E_FAIL;
  SAFEARRAY* texts = nullptr;
  // From a successful call on, `texts` belongs to this method and is destroyed at its end; a
  // return added in between would leak it.
  HRESULT hr = typeDefinition->GetFieldChoices(m_bstrCurrentFieldKey, &texts);
  if (FAILED(hr)) return hr;
  LONG lower = 0, upper = -1;
  CString choices, indices;
  if (texts != nullptr && SUCCEEDED(SafeArrayGetLBound(texts, 1, &lower)) &&
      SUCCEEDED(SafeArrayGetUBound(texts, 1, &upper))) {
    // Builds two parallel lists separated by newlines: three texts with bounds 0 to 2 go with the
    // indices "0\n1\n2".
    for (LONG i = lower; i <= upper; ++i) {
      CComBSTR text;
      SafeArrayGetElement(texts, &i, &text.m_str);
      if (i > lower) {
        choices += u"\n";
        indices += u"\n";
      }
      choices += text.m_str != nullptr ? CString(text.m_str) : CString();
      indices += Decimal(i);
    }
  }
  const BOOL locked = GetParam()->IsLockReadOnly();
  GetParam()->SetLockReadOnly(FALSE);
  SetStyleRange(CGXRange(row, 2), CGXStyle().SetChoiceList(choices).SetValue(indices));
  LONG current = -1;
  hr = typeDefinition->get_FieldChoice(m_bstrCurrentFieldKey, &current);
  // Only an index within the array's bounds is shown: with bounds 0 to 2, choice 1 makes the
  // cell's value "1", while -1 is passed over.
  if (SUCCEEDED(hr) && current >= lower && current <= upper) SetValueRange(CGXRange(row, 2), Decimal(current));
  GetParam()->SetLockReadOnly(locked);
  if (texts != nullptr) SafeArrayDestroy(texts);
  return hr;
}

// Fills the rows again from the type definition without creating any. The first row that fails
// ends the loop; the enabled state is still brought up to date and the result is S_OK either way.
HRESULT CModDefGrid::UpdateCells() {
  for (ROWCOL row = 1; row <= GetRowCount(); ++row) {
    CGXStyle style;
    GetStyleRowCol(row, 2, style);
    m_bstrCurrentFieldKey = CComBSTR(style.GetUserAttribute(kFieldKeyAttribute).GetString());
    const HRESULT hr = FillValueCell(row);
    GetParam()->SetLockReadOnly(TRUE);
    if (FAILED(hr)) break;
  }
  EnableGridFromDirector();
  return S_OK;
}

// Leaves the grid locked whether it enables or disables, which is why code that writes cells
// elsewhere lifts the lock first. With m_bForceAllowEdit set, m_bAllowEdit being FALSE overrules
// the caller's wish.
void CModDefGrid::EnableGrid(BOOL enable) {
  GetParam()->SetLockReadOnly(FALSE);
  if (m_bForceAllowEdit && !m_bAllowEdit) enable = FALSE;
  for (ROWCOL row = 0; row <= static_cast<ROWCOL>(m_nFieldCount) && row <= GetRowCount(); ++row) {
    if (enable) {
      SetStyleRange(CGXRange(row, 2), CGXStyle().SetReadOnly(FALSE).SetEnabled(TRUE).SetInterior(kWindowColor));
      RedrawRowCol(row, 2);
    } else {
      const CGXStyle disabled = CGXStyle().SetReadOnly(TRUE).SetEnabled(FALSE).SetInterior(kButtonFace);
      SetStyleRange(CGXRange(row, 2), disabled, gxOverride, 0, 0);  // not redrawn
    }
  }
  GetParam()->SetLockReadOnly(TRUE);
  EnableWindow(enable);
}

void CModDefGrid::EnableGridFromDirector() {
  IModDefDirector* director = GetDirector();
  EnableGrid(director != nullptr && director->CanChangeModuleDefinition() ? TRUE : FALSE);
}

// Writes the values of the first two rows into the type definition; nothing is read back into the
// cells. The results of the two writes are dropped, so TRUE says only that both rows and the value
// column exist.
BOOL CModDefGrid::RefreshValueCells() {
  if (GetRowCount() < 2 || GetColCount() < 2) return FALSE;
  int index = 0;
  SetFieldValue(1, 2, GetValueRowCol(1, 2), &index);
  SetFieldValue(2, 2, GetValueRowCol(2, 2), &index);
  return TRUE;
}

void CModDefGrid::MarkDefinitionChanged() {
  if (IModDefDirector* director = GetDirector()) director->MarkChanged(FALSE, TRUE);
}

// Makes the field at a zero-based index the current one. An index outside the array selects the
// empty key and still succeeds; with that key FillValueCell hides the grid and SetFieldChoice
// writes nothing.
HRESULT CModDefGrid::SelectFieldKey(int index) {
  m_nSelectedFieldIndex = index;
  ITypeDefinition* typeDefinition = TypeDefinition();
  if (typeDefinition == nullptr) return E_FAIL;
  SAFEARRAY* names = nullptr;
  SAFEARRAY* keys = nullptr;
  HRESULT hr = typeDefinition->get_Fields(&names, &keys);
  if (FAILED(hr)) return hr;
  LONG upper = -1;
  CComBSTR key(u"");
  if (keys != nullptr && SUCCEEDED(SafeArrayGetUBound(keys, 1, &upper)) && index >= 0 && index <= upper) {
    LONG at = index;
    CComBSTR found;
    hr = SafeArrayGetElement(keys, &at, &found.m_str);
    if (SUCCEEDED(hr)) key = found;
  }
  m_bstrCurrentFieldKey = key;
  // Both arrays are destroyed even though only the keys are used, since get_Fields hands over the
  // two together.
  if (names != nullptr) SafeArrayDestroy(names);
  if (keys != nullptr) SafeArrayDestroy(keys);
  return hr;
}

// Converts the cell's text to an index and stores it for the field whose key the cell carries: "2"
// becomes choice 2. Text that is no number changes nothing. `index` may be null; it is set before
// the write, so it is filled even when the write is refused.
HRESULT CModDefGrid::SetFieldValue(ROWCOL row, ROWCOL col, const CString& text, int* index) {
  CGXStyle style;
  GetStyleRowCol(row, col, style);
  CComBSTR key(style.GetUserAttribute(kFieldKeyAttribute).GetString());
  int choice = 0;
  const HRESULT hr = CCnvTextToInteger::GetInstance().ConvertTextToInteger(text, &choice, nullptr);
  if (FAILED(hr)) return hr;
  if (index != nullptr) *index = choice;
  return SetFieldChoice(key, choice);
}

HRESULT CModDefGrid::SetFieldChoice(BSTR key, int index) {
  // The test looks at the grid's current key, not at the `key` passed in: while no field is
  // selected, the call succeeds without writing.
  if (m_bstrCurrentFieldKey.m_str != nullptr && SysStringLen(m_bstrCurrentFieldKey.m_str) == 0) return S_OK;
  if (index < 0 || key == nullptr) return E_FAIL;
  ITypeDefinition* typeDefinition = TypeDefinition();
  if (typeDefinition == nullptr) return E_FAIL;
  return typeDefinition->put_FieldChoice(key, index);
}

// A field's choices may depend on the fields before it: the rows below the changed one are filled again.
void CModDefGrid::OnModifyCell(ROWCOL row, ROWCOL col) {
  CGXGridWnd::OnModifyCell(row, col);
  int index = 0;
  if (SUCCEEDED(SetFieldValue(row, col, GetValueRowCol(row, col), &index))) {
    // The new choice is kept first, then the fields below are restored, and only then is the
    // director told, so it finds the type definition with the restored choices in place.
    RememberChoice(row);
    RestoreKeptChoicesBelow(row);
    IModDefDirector* director = GetDirector();
    director->OnFieldChange(index);
    director->MarkChanged(FALSE, TRUE);
  }
  // Runs after a refused write too. The lists come from the type definition, so they show what it
  // holds now, whatever was typed.
  for (ROWCOL below = row + 1; below <= GetRowCount(); ++below) {
    CGXStyle style;
    GetStyleRowCol(below, 2, style);
    m_bstrCurrentFieldKey = CComBSTR(style.GetUserAttribute(kFieldKeyAttribute).GetString());
    FillValueCell(below);
  }
}

CComBSTR CModDefGrid::FieldKeyOfRow(ROWCOL row) {
  CGXStyle style;
  GetStyleRowCol(row, 2, style);
  return CComBSTR(style.GetUserAttribute(kFieldKeyAttribute).GetString());
}

// Records the choice the type definition holds, not the cell's text, and replaces an earlier one
// for the same key. Rows without a key are passed over.
void CModDefGrid::RememberChoice(ROWCOL row) {
  ITypeDefinition* typeDefinition = TypeDefinition();
  const CComBSTR key = FieldKeyOfRow(row);
  if (typeDefinition == nullptr || key.m_str == nullptr || SysStringLen(key.m_str) == 0) return;
  LONG choice = -1;
  if (SUCCEEDED(typeDefinition->get_FieldChoice(key, &choice)))
    m_keptChoices[std::u16string(key.m_str, SysStringLen(key.m_str))] = choice;
}

// Puts back choices that the type definition altered when a field above them changed. If a field
// was kept at 3 and now reads 0, 3 is written again. The altered value is not recorded, so a
// choice refused now is tried again after the next change. Rows go from top to bottom because a
// restored field may decide what the ones below offer.
void CModDefGrid::RestoreKeptChoicesBelow(ROWCOL row) {
  ITypeDefinition* typeDefinition = TypeDefinition();
  if (typeDefinition == nullptr) return;
  for (ROWCOL below = row + 1; below <= GetRowCount(); ++below) {
    const CComBSTR key = FieldKeyOfRow(below);
    if (key.m_str == nullptr || SysStringLen(key.m_str) == 0) continue;
    const auto kept = m_keptChoices.find(std::u16string(key.m_str, SysStringLen(key.m_str)));
    LONG choice = -1;
    if (kept == m_keptChoices.end() || FAILED(typeDefinition->get_FieldChoice(key, &choice)) || choice == kept->second)
      continue;
    // Refused where the fields above no longer offer it: the field keeps what the type definition gave it.
    typeDefinition->put_FieldChoice(key, kept->second);
  }
}

// Activation makes OnGetDlgCode claim the Tab key and returns to the cell last visited;
// deactivation commits the edit in progress. m_bGridActive is not cleared here but in
// OnGridKeyDown, when Tab leaves the grid.
BOOL CModDefGrid::OnActivateGrid(BOOL activate) {
  if (activate) {
    m_bGridActive = TRUE;
    SetCurrentCell(m_nLastRow, m_nLastCol, kMoveFlags);
  } else {
    TransferCurrentCell();
  }
  return CGXGridWnd::OnActivateGrid(activate);
}

BOOL CModDefGrid::IsInnerCoveredCell(ROWCOL row, ROWCOL col) {
  CGXRange covered;
  return GetCoveredCellsRowCol(row, col, covered) != nullptr && (covered.top != row || covered.left != col);
}

BOOL CModDefGrid::SetCurrentCell(ROWCOL row, ROWCOL col, UINT flags) {
  // Inner cells of a covered block are not remembered, so that activation returns to the block's
  // top left cell or to a plain one.
  if (!IsInnerCoveredCell(row, col)) {
    m_nLastRow = row;
    m_nLastCol = col;
  }
  return CGXGridWnd::SetCurrentCell(row, col, flags);
}

UINT CModDefGrid::OnGetDlgCode() {
  // Tab is claimed only while the grid is active; otherwise the dialog uses it to move between its
  // controls.
  return CWnd::OnGetDlgCode() | DLGC_WANTARROWS | DLGC_WANTCHARS | (m_bGridActive ? DLGC_WANTTAB : 0);
}

// Moves by `repeat` cells, where 0 counts as 1. The current cell changes only when every step
// found a cell; otherwise the result is FALSE and the caller lets the focus leave the grid.
BOOL CModDefGrid::MoveByTabKey(BOOL backward, UINT repeat) {
  TransferCurrentCell();
  SetFocus();
  const ROWCOL rows = GetRowCount(), cols = GetColCount();
  ROWCOL row = GX_INVALID, col = GX_INVALID;
  if (!GetCurrentCell(row, col)) {
    // Without a current cell the search starts just outside the grid: before column 1 of the first
    // row, or after the last column of the last row.
    row = backward ? rows : 1;
    col = backward ? cols + 1 : 0;
  }
  for (UINT step = 0; step < std::max(repeat, 1u); ++step) {
    bool found = false;
    while (row >= 1 && row <= rows) {
      if (FindNextCell(backward ? GX_LEFT : GX_RIGHT, row, col)) {
        if (!IsInnerCoveredCell(row, col)) {
          found = true;
          break;
        }
        continue;  // on past the inner cell of a covered block
      }
      // The row has no further cell, so the search goes on in the next one from just outside its
      // edge: column 0 going forward, or 3 going backward with two columns.
      row = backward ? row - 1 : row + 1;
      col = backward ? cols + 1 : 0;
    }
    if (!found) return FALSE;
  }
  SetCurrentCell(row, col, kMoveFlags);
  return TRUE;
}

BOOL CModDefGrid::OnGridKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  const bool control = ModDefGridKeyHeld(VK_CONTROL), alt = ModDefGridKeyHeld(VK_MENU), shift = ModDefGridKeyHeld(VK_SHIFT);
  if (nChar == VK_TAB && !control && !alt) {
    if (MoveByTabKey(shift ? TRUE : FALSE, nRepCnt)) return TRUE;
    // Past either end: the dialog moves the focus on once the grid no longer wants the Tab key.
    m_bGridActive = FALSE;
    PostMessage(WM_KEYDOWN, VK_TAB, MAKELPARAM(nRepCnt, nFlags));
    return TRUE;
  }
  if ((nChar == VK_HOME || nChar == VK_END) && !control && !alt && !shift) {
    ROWCOL row = GX_INVALID, col = GX_INVALID;
    if (!GetCurrentCell(row, col)) return TRUE;
    // Starts outside the row and searches inward, so Home finds the first cell that can be reached
    // and End the last, even if the outermost cell cannot be.
    col = nChar == VK_HOME ? 0 : GetColCount() + 1;
    if (FindNextCell(nChar == VK_HOME ? GX_RIGHT : GX_LEFT, row, col)) SetCurrentCell(row, col, kMoveFlags);
    return TRUE;
  }
  return CGXGridWnd::OnGridKeyDown(nChar, nRepCnt, nFlags);
}

// Aligns the columns with the two anchor controls, then shrinks the window to the cells it can
// show. E_FAIL when the parent or an anchor is missing; at that point the scroll bars are already
// off.
HRESULT CModDefGrid::LayOut() {
  SetScrollBarMode(SB_BOTH, kScrollBarsOff, FALSE);
  CWnd* parent = GetParent();
  CRect left, value;
  if (parent == nullptr || !ChildRect(parent, m_nLeftAnchorId, left) || !ChildRect(parent, m_nValueAnchorId, value))
    return E_FAIL;
  CRect leftClient;
  parent->GetDlgItem(m_nLeftAnchorId)->GetClientRect(&leftClient);
  parent->GetDlgItem(m_nLeftAnchorId)->ClientToScreen(&leftClient);
  parent->ScreenToClient(&leftClient);
  // Makes the value column begin at the value anchor: with the anchors at 20 and 120 the label
  // column is 101 wide. The value column is at least as wide as that.
  const int nameWidth = value.left - leftClient.left + 1;
  const int valueWidth = std::max(nameWidth, value.Width() + 1);
  SetColWidth(1, 1, nameWidth);
  SetColWidth(2, 2, valueWidth);

  CRect window;
  GetWindowRect(&window);
  int height = CalcSumOfRowHeights(1, GetRowCount()) + 3;
  int width = CalcSumOfColWidths(1, GetColCount()) + 3;
  // A scroll bar in one direction takes room from the other. With a 200 by 100 window, cells of
  // 190 by 120 need the vertical bar; if that is 17 wide, 207 exceeds 200 and the horizontal bar
  // is needed as well.
  bool needVertical = height > window.Height(), needHorizontal = false;
  if (needVertical) {
    width += GetSystemMetrics(SM_CXVSCROLL);
    if (width > window.Width()) {
      height += GetSystemMetrics(SM_CXHSCROLL);
      needHorizontal = true;
    }
  } else if (width > window.Width()) {
    needHorizontal = true;
    height += GetSystemMetrics(SM_CXHSCROLL);
    if (height > window.Height()) {
      width += GetSystemMetrics(SM_CXVSCROLL);
      needVertical = true;
    }
  }
  // Takes off whole rows so that none is cut at the bottom edge: with rows of 20 and a window of
  // 100, a height of 123 drops to 103 and then 83. The first row stays, so the result can still be
  // too large and is capped below.
  for (ROWCOL row = GetRowCount(); height - 1 > window.Height() && row > 1; --row) height -= GetRowHeight(row);
  for (ROWCOL col = 1; width - 1 > window.Width() && col < GetColCount(); ++col) width -= GetColWidth(col);
  width = std::min(width, window.Width());
  height = std::min(height, window.Height());
  CRect own = window;
  parent->ScreenToClient(&own);
  // The left edge follows the left anchor, while the top stays where it was.
  MoveWindow(left.left - 3, own.top, width, height);
  if (needVertical) SetScrollBarMode(SB_VERT, kScrollBarsNeeded);
  if (needHorizontal) SetScrollBarMode(SB_HORZ, kScrollBarsNeeded);
  ModifyStyle(WS_BORDER, 0);
  ShowWindow(SW_SHOW);
  return S_OK;
}
