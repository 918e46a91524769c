// The cell controls: the base behaviour of an editor, the static, edit and check box cells, and children.
#include "kpl/grid/core.h"

// ---- class records ---------------------------------------------------------------------------------------

const CGXControlClass CGXControl::ms_classCGXControl = {"CGXControl", &CGXControl::_GetControlBaseClass};

// Walks from this class towards the root and compares record addresses, so a class counts as
// derived from itself. The walk ends at a record without a base function or whose function returns
// null.
BOOL CGXControlClass::IsDerivedFrom(const CGXControlClass* base) const {
  for (const CGXControlClass* cls = this; cls != nullptr; cls = cls->m_pfnGetBaseClass ? cls->m_pfnGetBaseClass() : nullptr)
    if (cls == base) return TRUE;
  return FALSE;
}

GX_IMPLEMENT_CONTROL(CGXStatic, CGXControl)
GX_IMPLEMENT_CONTROL(CGXEditControl, CGXControl)
GX_IMPLEMENT_CONTROL(CGXCheckBox, CGXControl)

BOOL CGXControl::IsKindOf(const CGXControlClass* cls) const { return GetControlClass()->IsDerivedFrom(cls); }

// ---- children --------------------------------------------------------------------------------------------

CGXChild::CGXChild(CGXControl* composite) : m_pComposite(composite) {}

BOOL CGXChild::Intersects(CPoint point) const { return m_rect.PtInRect(point); }

BOOL CGXChild::LButtonDown(UINT, CPoint point) {
  if (!Intersects(point)) return FALSE;
  // Remembers that the press began on this child, since LButtonUp accepts a release only after
  // that.
  m_bPressed = TRUE;
  return TRUE;
}

BOOL CGXChild::LButtonUp(UINT, CPoint point) {
  if (!m_bPressed) return FALSE;
  // Cleared before the position is tested, so letting go outside the child cancels the click, and
  // before the callback, so the child is already at rest when the handler runs.
  m_bPressed = FALSE;
  if (!Intersects(point)) return FALSE;
  m_pComposite->OnClickedButton(this);
  return TRUE;
}

void CGXControl::AddChild(CGXChild* child) {
  if (child != nullptr) m_children.push_back(child);
}

// Takes out every entry for this child and does nothing if there is none. The list holds plain
// pointers, so the child itself is not deleted.
void CGXControl::RemoveChild(CGXChild* child) { std::erase(m_children, child); }

CGXChild* CGXControl::GetChild(int index) const {
  return index >= 0 && index < GetChildCount() ? m_children[static_cast<size_t>(index)] : nullptr;
}

// ---- the base control ------------------------------------------------------------------------------------

CGXControl::CGXControl(CGXGridCore* grid) : m_pGrid(grid) {}
CGXControl::~CGXControl() = default;

// The base shows the stored value as it is. A control that shows something else, like the combo
// box with its choice index, supplies its own conversion.
CString CGXControl::TextFromValue(const CString& value) { return value; }

void CGXControl::Init(ROWCOL row, ROWCOL col) {
  // The cell must be set before TextFromValue runs, because the combo box's version reads the
  // style of m_nRow and m_nCol.
  m_nRow = row;
  m_nCol = col;
  m_strText = TextFromValue(m_pGrid->GetValueRowCol(row, col));
  // A pending change is dropped without telling the grid; Refresh is the way that reports the end
  // of an edit.
  m_bModify = FALSE;
  OnInitChildren(row, col, m_pGrid->CalcRectFromRowCol(row, col));
}

BOOL CGXControl::OnLeftCell(ROWCOL, ROWCOL) { return TRUE; }

BOOL CGXControl::IsActive() { return m_bActive; }
void CGXControl::SetActive(BOOL active) { m_bActive = active; }

BOOL CGXControl::CanEdit() { return IsInit() && m_pGrid->IsCellEditable(m_nRow, m_nCol); }

// All edits come through here. The grid is asked once, at the first change; if it refuses, text
// and flag stay as they were and the caller gets FALSE. Later changes just replace the text until
// m_bModify is cleared.
BOOL CGXControl::UserChange(const CString& text) {
  if (!m_bModify) {
    if (!m_pGrid->NotifyStartEditing()) return FALSE;
    m_bModify = TRUE;
  }
  m_strText = text;
  return TRUE;
}

void CGXControl::SetCurrentText(const CString& text) {
  if (!IsInit()) return;
  // The program's own change of a protected cell's editor obeys the read-only lock like its writes.
  CGXStyle style;
  m_pGrid->GetStyleRowCol(m_nRow, m_nCol, style);
  if (style.GetReadOnly() && m_pGrid->GetParam()->IsLockReadOnly()) return;
  // Setting the text already shown must not start an edit, or the cell would count as modified
  // without a change.
  if (text == m_strText) return;
  UserChange(text);
}

void CGXControl::GetCurrentText(CString& text) { text = m_strText; }
BOOL CGXControl::GetValue(CString& value) {
  value = m_strText;
  return TRUE;
}

void CGXControl::Refresh() {
  if (!IsInit()) return;
  // Remembered before the flag is cleared, so the grid hears of an end of editing only if there
  // was an edit, and hears it when text and flag are already reset.
  const BOOL wasModified = m_bModify;
  m_strText = TextFromValue(m_pGrid->GetValueRowCol(m_nRow, m_nCol));
  m_bModify = FALSE;
  if (wasModified) m_pGrid->NotifyEndEditing();
}

BOOL CGXControl::Store() {
  if (!IsInit()) return FALSE;
  CString value;
  // Asks GetValue and does not use m_strText directly, because a control may store something other
  // than it shows: the combo box can store an item's index. m_bModify is left as it is here.
  GetValue(value);
  return m_pGrid->StoreUserValue(m_nRow, m_nCol, value);
}

BOOL CGXControl::GetModify() { return m_bModify; }
// Sets the bare flag; unlike UserChange and Refresh it does not notify the grid.
void CGXControl::SetModify(BOOL modified) { m_bModify = modified; }

// Enter hands the edit to the grid with TRUE and Escape with FALSE. Without a pending change both
// are reported as not handled, so the caller can give them another use.
BOOL CGXControl::OnKeyDown(UINT nChar, UINT, UINT) {
  if (!IsActive()) return FALSE;
  switch (nChar) {
    case VK_RETURN:
      if (!m_bModify) return FALSE;
      m_pGrid->TransferCurrentCell(TRUE);
      return TRUE;
    case VK_ESCAPE:
      if (!m_bModify) return FALSE;
      m_pGrid->TransferCurrentCell(FALSE);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CGXControl::OnGridChar(UINT, UINT, UINT) { return FALSE; }

BOOL CGXControl::LButtonDown(ROWCOL, ROWCOL, UINT flags, CPoint point) {
  // The first child that takes the press ends the search, so of overlapping children the one added
  // earlier wins.
  for (CGXChild* child : m_children)
    if (child->LButtonDown(flags, point)) return TRUE;
  return FALSE;
}

BOOL CGXControl::LButtonUp(ROWCOL, ROWCOL, UINT flags, CPoint point) {
  BOOL handled = FALSE;
  // Only children that took the press are asked, and the loop goes on after a hit so that each
  // pressed child is released. A release outside its child clears the press but counts as not
  // handled.
  for (CGXChild* child : m_children)
    if (child->IsPressed() && child->LButtonUp(flags, point)) handled = TRUE;
  return handled;
}

void CGXControl::OnClickedButton(CGXChild*) {
  // A click from a child is reported for the cell that the control was last initialised on.
  if (IsInit()) m_pGrid->OnClickedButtonRowCol(m_nRow, m_nCol);
}

CRect CGXControl::GetCellRect(ROWCOL row, ROWCOL col, LPRECT rectItem, const CGXStyle*) {
  // A rectangle given by the caller wins over the one the grid calculates.
  return rectItem != nullptr ? CRect(*rectItem) : m_pGrid->CalcRectFromRowCol(row, col);
}

// Called at the end of Init with the cell's rectangle; a control with children can place them
// here.
void CGXControl::OnInitChildren(ROWCOL, ROWCOL, const CRect&) {}

void CGXControl::Draw(CDC*, CRect, ROWCOL, ROWCOL, const CGXStyle&, const CGXStyle*) {}

// ---- edit cell -------------------------------------------------------------------------------------------

BOOL CGXEditControl::OnGridChar(UINT nChar, UINT nRepCnt, UINT) {
  if (!IsActive() || !CanEdit()) return FALSE;
  const auto c = static_cast<char16_t>(nChar);
  if (c == u'\r' || c == u'\x1B' || c == u'\t') return FALSE;  // Enter, Escape and Tab are keys, not text
  CGXStyle style;
  m_pGrid->GetStyleRowCol(m_nRow, m_nCol, style);
  // A limit of 0 means no limit.
  const int limit = style.GetMaxLength();
  // The first key of an edit replaces the text, as in a spreadsheet; later keys extend it.
  CString text = m_bModify ? m_strText : CString();
  // A repeat count of 0 is treated as one key press.
  for (UINT i = 0; i < (nRepCnt == 0 ? 1 : nRepCnt); ++i) {
    if (c == u'\b') {
      // As the first key of an edit, Backspace meets the empty text and so clears the whole cell,
      // not just its last character.
      if (!text.IsEmpty()) text = text.Left(text.GetLength() - 1);
    } else if (c >= u' ' && (limit == 0 || text.GetLength() < limit)) {
      // The limit is checked for each repeat: with limit 3 and text "ab", five repeats of 'x' give
      // "abx". Text already longer than the limit is not cut.
      text += c;
    }
  }
  UserChange(text);
  // The key counts as used even if the grid refused the edit or the character was left out.
  return TRUE;
}

// ---- check box -------------------------------------------------------------------------------------------

BOOL CGXCheckBox::IsTicked(const CString& value) { return value == u"1"; }

// Toggles without an editing phase: the new value is stored at once, for the cell passed in, which
// need not be the one the control is initialised on. A click that a child handled does not toggle.
BOOL CGXCheckBox::LButtonUp(ROWCOL row, ROWCOL col, UINT flags, CPoint point) {
  if (CGXControl::LButtonUp(row, col, flags, point)) return TRUE;
  if (!m_pGrid->IsCellEditable(row, col)) return FALSE;
  // Everything except "1" counts as not ticked, so an empty or foreign value becomes "1" at the
  // first click.
  const CString value = IsTicked(m_pGrid->GetValueRowCol(row, col)) ? CString(u"0") : CString(u"1");
  // If the grid refuses the value, nothing is refreshed and no click is reported.
  if (!m_pGrid->StoreUserValue(row, col, value)) return FALSE;
  // The editor holds its own copy of the text, which has to be read again when it sits on this
  // cell.
  if (IsInit() && m_nRow == row && m_nCol == col) Refresh();
  m_pGrid->OnClickedButtonRowCol(row, col);
  return TRUE;
}
