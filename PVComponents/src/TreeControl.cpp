/*
 * Records where the mouse was pressed and decides which input the base tree control gets to see.
 * Left clicks on a state icon go to the owner as a message and double clicks to the parent as a
 * notification, while other left clicks and right clicks reach the base class.
 */
#include "PVComponents/TreeControl.h"

IMPLEMENT_DYNAMIC(CTreeControl, CTreeCtrl)

BEGIN_MESSAGE_MAP(CTreeControl, CTreeCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CTreeControl::OnLButtonDown(UINT flags, CPoint point) {
  // Stored before any message goes out, so the point is current while the owner handles it.
  m_ptLastClick = point;
  UINT where = 0;
  HitTest(point, &where);
  if (where & TVHT_ONITEMSTATEICON) {
    if (CWnd* owner = GetOwner()) owner->SendMessage(WM_TREE_STATE_CLICK, 0, 0);
    return;
  }
  CTreeCtrl::OnLButtonDown(flags, point);
}

void CTreeControl::OnLButtonDblClk(UINT, CPoint point) {
  // No expanding or collapsing, but the parent still hears of the double click, at this point.
  m_ptLastClick = point;
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  NMHDR notify{};
  notify.hwndFrom = m_hWnd;
  notify.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  notify.code = NM_DBLCLK;
  parent->SendMessage(WM_NOTIFY, notify.idFrom, reinterpret_cast<LPARAM>(&notify));
}

void CTreeControl::OnRButtonDown(UINT flags, CPoint point) {
  m_ptLastRightClick = point;
  CTreeCtrl::OnRButtonDown(flags, point);
}

// Without a base call, keys such as the arrows do not move the selection.
void CTreeControl::OnKeyDown(UINT, UINT, UINT) {}
