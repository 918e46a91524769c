// The tree view of the check-box trees and the drive page: a click on an item's state image is handed to the
// tree's owner as WM_TREE_STATE_CLICK instead of being acted on; double clicks only tell the parent (NM_DBLCLK)
// and keys do nothing.
#pragma once
#include "kpl/afx.h"

// Sent to the tree's owner (its parent unless another owner was set), both parameters 0. The same number as
// IPM_SETADDRESS of IP address controls; the two never go to the same window.
#define WM_TREE_STATE_CLICK (WM_USER + 0x65)

class CTreeControl : public CTreeCtrl {
  DECLARE_DYNAMIC(CTreeControl)

 public:
  // Where the left button last went down or double-clicked in the tree (client coordinates): the point the
  // owner's handlers of WM_TREE_STATE_CLICK, NM_CLICK and NM_DBLCLK test, since those carry none.
  CPoint LastClickPoint() const { return m_ptLastClick; }
  // Where the right button last went down (client coordinates): NM_RCLICK carries no point either.
  CPoint LastRightClickPoint() const { return m_ptLastRightClick; }

 protected:
  // On a state image: WM_TREE_STATE_CLICK to the owner and nothing else (no selection, no toggling); elsewhere
  // the tree's own handling.
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  // Double clicks neither expand nor collapse: the parent gets NM_DBLCLK, and the point is kept.
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  // Records the point, then the tree's own handling (selection tracking and NM_RCLICK).
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  // Swallowed: no keyboard navigation.
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

 private:
  CPoint m_ptLastClick{-1, -1};
  CPoint m_ptLastRightClick{-1, -1};
};
