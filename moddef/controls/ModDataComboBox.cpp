/*
 * Turns typed characters into a prefix search over the cell's choice list and places the combo box
 * window over the current cell. OnKeyDown builds the list anew for each key and extends or
 * restarts m_csSearchText; keys that match nothing go to OnKeyNotFound, which also serves Tab,
 * Enter and Escape. OnLeftCell and the time of the last key decide when a search starts over.
 */
#include "controls/ModDataComboBox.h"

#include <algorithm>
#include <vector>

#include "kpl/gfx/afxgdi.h"
#include "kpl/sys/clock.h"

GX_IMPLEMENT_CONTROL(CModDataComboBox, CGXComboBoxWnd)

CModDataComboBox::CModDataComboBox(CGXGridCore* grid) : CGXComboBoxWnd(grid) {
  m_bFillWithChoiceList = TRUE;
  m_bWantArrowKeys = FALSE;
  m_bDispChoice = FALSE;
  m_bSizeToContent = FALSE;
}

BOOL CModDataComboBox::OnLeftCell(ROWCOL newRow, ROWCOL newCol) {
  m_bNewSearch = TRUE;
  return CGXComboBoxWnd::OnLeftCell(newRow, newCol);
}

// The search compares upper-case copies, but the item found is shown with its own text: the families look
// the cell's text up as it is written.
BOOL CModDataComboBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (!IsInit()) return FALSE;
  CGXStyle style;
  Grid()->GetStyleRowCol(m_nRow, m_nCol, style);
  std::vector<CString> items = ChoiceItems(style.GetChoiceList());
  CString current;
  GetCurrentText(current);
  const auto shown = std::find(items.begin(), items.end(), current);
  // The search starts at the item shown and wraps: with A, B, C and B shown, the order becomes B,
  // C, A. A text that is not in the list leaves the order alone.
  if (shown != items.end()) std::rotate(items.begin(), shown, items.end());
  // Each item stands between newlines and the search text begins with one, so a match can only lie
  // at the start of an item.
  CString searchList = u"\n";
  for (const CString& item : items) {
    searchList += item;
    searchList += u"\n";
  }
  searchList.MakeUpper();

  BYTE keyState[256] = {};
  GetKeyboardState(keyState);
  WCHAR typed[8] = {};
  const int count = ToUnicode(nChar, 0, keyState, typed, 8, 0);
  // Keys that give no character, such as the arrows, are reported as not handled and leave the
  // search as it was.
  if (count <= 0) return FALSE;
  CString characters(std::u16string_view(typed, static_cast<size_t>(count)));
  characters.MakeUpper();

  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps round to zero.
  if (now - m_dwLastKeyTime > kSearchWindowMs || m_bNewSearch) {
    m_csSearchText = u"\n";
    m_csSearchText += characters;
    m_bNewSearch = FALSE;
  } else {
    m_csSearchText += characters;
  }
  m_dwLastKeyTime = now;

  const int found = searchList.Find(m_csSearchText);
  if (found < 0) return OnKeyNotFound(nChar, nRepCnt, nFlags);
  // The item starts after the newline found: count the newlines before it.
  const std::u16string_view before = searchList.View().substr(0, static_cast<size_t>(found));
  // For "\nAB\nCD\n" and the search "\nC" the match is at 3; one newline lies before it, so the
  // item is number 1, "CD".
  const size_t item = static_cast<size_t>(std::count(before.begin(), before.end(), u'\n'));
  if (item < items.size()) {
    CGXGridParam* param = Grid()->GetParam();
    const BOOL locked = param->IsLockReadOnly();
    param->SetLockReadOnly(FALSE);
    SetCurrentText(items[item]);
    param->SetLockReadOnly(locked);
  }
  return TRUE;
}

BOOL CModDataComboBox::OnKeyNotFound(UINT nChar, UINT nRepCnt, UINT nFlags) {
  m_bNewSearch = FALSE;
  // Copied before the base class handles the key, since that may move the control to another cell.
  const ROWCOL row = m_nRow, col = m_nCol;
  switch (nChar) {
    case VK_TAB:
      return CGXComboBoxWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    case VK_RETURN: {
      CString text;
      GetCurrentText(text);
      const BOOL handled = CGXComboBoxWnd::OnKeyDown(nChar, nRepCnt, nFlags);
      Grid()->SetValueRange(CGXRange(row, col), text);
      return handled;
    }
    case VK_ESCAPE: {
      const CString value = Grid()->GetValueRowCol(row, col);
      const BOOL handled = CGXComboBoxWnd::OnKeyDown(nChar, nRepCnt, nFlags);
      Grid()->SetValueRange(CGXRange(row, col), value);
      return handled;
    }
    default:
      return TRUE;
  }
}

void CModDataComboBox::Draw(CDC* dc, CRect rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standardStyle) {
  if (!IsActive() || row != m_nRow || col != m_nCol || m_hWnd == nullptr) {
    // Any other cell shows its text as a static cell does (the kit draws none).
    CGXControl::Draw(dc, rect, row, col, style, standardStyle);
    return;
  }
  const int zoom = Grid()->GetZoom();
  const double points = style.GetFont().GetSize();
  // Points become pixels at 96 per inch: 8 points give 11, and a zoom of 200 makes that 22.
  const int fontHeight = MulDiv(points > 0 ? static_cast<int>(points + 0.5) : kDefaultFontPoints, 96, 72);
  const int scaledHeight = std::max(1, MulDiv(fontHeight, zoom, 100));
  m_nItemHeight = scaledHeight;
  SendMessage(CB_SETITEMHEIGHT, 0, scaledHeight);
  if (style.GetMaxLength() > 0) LimitText(style.GetMaxLength());
  m_nMaxDropRows = std::min(std::max(GetCount(), 1), kMaxDropDownRows);
  MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), FALSE);
  ShowWindow(SW_SHOWNA);
  CWnd* gridWindow = Grid()->GridWnd();
  // Focus is taken only from the grid itself, so a redraw does not pull it away from another
  // control.
  if (gridWindow != nullptr && CWnd::GetFocus() != nullptr && CWnd::GetFocus()->m_hWnd == gridWindow->m_hWnd)
    SetFocus();
}
