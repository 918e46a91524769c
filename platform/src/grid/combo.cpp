// The drop-down list cell: a combo box window over the current cell, filled from the cell's choice list.
#include <string>

#include "kpl/base/utf.h"
#include "kpl/grid/core.h"

GX_IMPLEMENT_CONTROL(CGXComboBoxWnd, CGXControl)

BEGIN_MESSAGE_MAP(CGXComboBoxWnd, CComboBox)
  ON_CONTROL_REFLECT(CBN_SELCHANGE, &CGXComboBoxWnd::OnSelChange)
  ON_CONTROL_REFLECT(CBN_SELENDOK, &CGXComboBoxWnd::OnSelEndOk)
  ON_CONTROL_REFLECT(CBN_SELENDCANCEL, &CGXComboBoxWnd::OnSelEndCancel)
END_MESSAGE_MAP()

std::vector<CString> CGXComboBoxWnd::ChoiceItems(const CString& list) {
  std::vector<CString> items;
  if (list.IsEmpty()) return items;
  std::u16string_view rest = list.View();
  for (;;) {
    const size_t end = rest.find(u'\n');
    items.emplace_back(rest.substr(0, end));
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return items;
}

namespace {

// A decimal index, or -1 when the text is none.
int IndexFromText(const CString& text) {
  if (text.IsEmpty() || text.GetLength() > 9) return -1;
  int index = 0;
  for (char16_t c : text.View()) {
    if (c < u'0' || c > u'9') return -1;
    index = index * 10 + (c - u'0');
  }
  return index;
}

}  // namespace

CGXComboBoxWnd::CGXComboBoxWnd(CGXGridCore* grid) : CGXControl(grid) {}

CGXComboBoxWnd::~CGXComboBoxWnd() = default;

BOOL CGXComboBoxWnd::Create(DWORD style, UINT id) {
  CWnd* parent = m_pGrid->GridWnd();
  if (parent == nullptr || parent->m_hWnd == nullptr) return FALSE;
  return CComboBox::Create((style | WS_CHILD) & ~WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
}

void CGXComboBoxWnd::FillList() {
  if (m_hWnd == nullptr || !m_bFillWithChoiceList || !IsInit()) return;
  CGXStyle style;
  m_pGrid->GetStyleRowCol(m_nRow, m_nCol, style);
  ResetContent();
  for (const CString& item : ChoiceItems(style.GetChoiceList())) AddString(item);
  if (m_nItemHeight == 0) m_nItemHeight = static_cast<int>(SendMessage(CB_GETITEMHEIGHT));
}

// The window shows the editor text: the item of that text (or of that index with m_bDispChoice).
void CGXComboBoxWnd::ShowSelection() {
  if (m_hWnd == nullptr) return;
  SetCurSel(FindStringExact(-1, m_strText));
}

CString CGXComboBoxWnd::TextFromValue(const CString& value) {
  if (!m_bDispChoice) return value;
  CGXStyle style;
  if (IsInit()) m_pGrid->GetStyleRowCol(m_nRow, m_nCol, style);
  const std::vector<CString> items = ChoiceItems(style.GetChoiceList());
  const int index = IndexFromText(value);
  return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<size_t>(index)] : CString();
}

void CGXComboBoxWnd::Init(ROWCOL row, ROWCOL col) {
  m_nRow = row;
  m_nCol = col;
  FillList();
  CGXControl::Init(row, col);
  ShowSelection();
}

void CGXComboBoxWnd::SetActive(BOOL active) {
  CGXControl::SetActive(active);
  if (m_hWnd == nullptr) return;
  if (active && IsInit()) {
    CRect cell = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    MoveWindow(cell.left, cell.top, cell.Width(), cell.Height(), FALSE);
    ShowWindow(SW_SHOWNA);
  } else {
    if (GetDroppedState()) ShowDropDown(FALSE);
    ShowWindow(SW_HIDE);
  }
}

void CGXComboBoxWnd::SetCurrentText(const CString& text) {
  if (m_hWnd == nullptr) return CGXControl::SetCurrentText(text);
  // Only an item of the list can be shown; it is looked up as the list box does, without regard to case.
  const int index = FindStringExact(-1, text);
  if (index < 0) return;
  CString item;
  GetLBText(index, item);
  const CString before = m_strText;
  CGXControl::SetCurrentText(item);
  if (m_strText != before) ShowSelection();
}

void CGXComboBoxWnd::GetCurrentText(CString& text) { text = m_strText; }

BOOL CGXComboBoxWnd::GetValue(CString& value) {
  if (!m_bDispChoice) {
    value = m_strText;
    return TRUE;
  }
  CGXStyle style;
  if (IsInit()) m_pGrid->GetStyleRowCol(m_nRow, m_nCol, style);
  const std::vector<CString> items = ChoiceItems(style.GetChoiceList());
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == m_strText) {
      value = CString(std::u16string_view(kpl::Utf16FromUtf8(std::to_string(i))));
      return TRUE;
    }
  }
  // No item chosen: the stored value stays.
  value = IsInit() ? m_pGrid->GetValueRowCol(m_nRow, m_nCol) : CString();
  return TRUE;
}

void CGXComboBoxWnd::Refresh() {
  CGXControl::Refresh();
  ShowSelection();
}

BOOL CGXComboBoxWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (!IsActive()) return FALSE;
  const bool arrow = nChar == VK_UP || nChar == VK_DOWN;
  if ((arrow && (m_bWantArrowKeys || GetDroppedState())) || nChar == VK_F4) {
    if (!CanEdit()) return TRUE;
    SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
    return TRUE;
  }
  if ((nChar == VK_RETURN || nChar == VK_ESCAPE) && GetDroppedState()) {
    SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
    return TRUE;
  }
  return CGXControl::OnKeyDown(nChar, nRepCnt, nFlags);
}

// A drop-down list takes no typed text.
BOOL CGXComboBoxWnd::OnGridChar(UINT, UINT, UINT) { return FALSE; }

// A click on the cell that is current already opens or closes the list.
BOOL CGXComboBoxWnd::LButtonUp(ROWCOL row, ROWCOL col, UINT flags, CPoint point) {
  if (CGXControl::LButtonUp(row, col, flags, point)) return TRUE;
  if (!IsActive() || m_nRow != row || m_nCol != col || !CanEdit() || m_hWnd == nullptr) return FALSE;
  if (!m_pGrid->WasCurrentWhenPressed()) return FALSE;  // the first click only makes the cell current
  ShowDropDown(!GetDroppedState());
  return TRUE;
}

// The user moved the selection: the editor shows the item.
void CGXComboBoxWnd::OnSelChange() {
  if (!IsActive() || !CanEdit()) return;
  const int index = GetCurSel();
  if (index < 0) return;
  CString item;
  GetLBText(index, item);
  if (item == m_strText && !m_bModify) return;
  if (!UserChange(item)) ShowSelection();
}

// The choice is made (closed list, or the open list closing with it): stored and reported at once.
void CGXComboBoxWnd::OnSelEndOk() {
  if (!IsActive() || !m_bModify) return;
  m_pGrid->StoreCurrentCellChoice();
}

void CGXComboBoxWnd::OnSelEndCancel() {
  if (IsActive() && m_bModify) m_pGrid->TransferCurrentCell(FALSE);
}
