// The grid: CGXGridCore (cells, styles, current cell, editing, keys) and its window CGXGridWnd.
//
// Model. The parameter object (GetParam()) holds the rows and columns, their sizes and hidden state, the
// covered ranges, the base styles (standard, row header, column header) and each cell's own style with its
// value. Nothing is drawn; sizes are pixels (default row height 20, default column width 64).
//
// Read-only lock. While the parameter object's lock is set (the default), the program's own cell writes
// (SetStyleRange, SetValueRange, ClearCells) to a range that holds a cell whose effective style is read-only
// are refused whole: the call answers FALSE, changes nothing and is journaled ("grid"). The base styles
// (ChangeStandardStyle, ...) and StoreStyleRowCol, the raw store, do not look at the lock. The user never
// changes a read-only or disabled cell, whatever the lock.
//
// Current cell and editing. A cell becomes current through SetCurrentCell (the user's clicks and keys go
// through it too, so an override sees every move); its control becomes active and takes the cell's value as
// editor text. The user's first change of the editor calls OnStartEditing (FALSE refuses the change).
// TransferCurrentCell stores a changed editor: OnValidateCell (FALSE keeps the editor and the cell), the
// value, OnModifyCell, then OnEndEditing; dropping the edit (Escape) calls OnEndEditing. The current cell's
// edit is transferred before the current cell moves and when the grid loses the focus.
//
// Keys (WM_KEYDOWN) go to OnGridKeyDown; the base gives them to the current cell's control, then moves the
// current cell: arrows, Tab and Shift+Tab (to the next cell that can be current, wrapping from row to row;
// past the last cell the focus goes to the next control of the dialog), Home and End (first and last cell of
// the row). A cell that can be current lies inside the grid (not a header), is neither hidden nor an inner
// cell of a covered range; moving by keys also skips disabled cells. Characters (WM_CHAR) go to the current
// cell's control. A click (WM_LBUTTONDOWN/UP) gives the grid the focus, makes an enabled cell current and lets
// its control act (check boxes toggle, child buttons click).
#pragma once
#include <map>
#include <memory>

#include "kpl/grid/control.h"
#include "kpl/grid/range.h"
#include "kpl/grid/style.h"
#include "kpl/ui/wnd.h"

namespace kpl::grid {
struct GridData;
}

class KPL_API CGXProperties {
 public:
  void SetMarkColHeader(BOOL mark) { m_bMarkColHeader = mark; }
  BOOL GetMarkColHeader() const { return m_bMarkColHeader; }
  void SetMarkRowHeader(BOOL mark) { m_bMarkRowHeader = mark; }
  BOOL GetMarkRowHeader() const { return m_bMarkRowHeader; }

 private:
  BOOL m_bMarkColHeader = TRUE;
  BOOL m_bMarkRowHeader = TRUE;
};

class KPL_API CGXGridParam {
 public:
  CGXGridParam();
  ~CGXGridParam();
  CGXGridParam(const CGXGridParam&) = delete;
  CGXGridParam& operator=(const CGXGridParam&) = delete;

  void EnableUndo(BOOL enable) { m_bUndo = enable; }
  BOOL IsEnableUndo() const { return m_bUndo; }
  void SetLockReadOnly(BOOL lock) { m_bLockReadOnly = lock; }
  BOOL IsLockReadOnly() const { return m_bLockReadOnly; }
  // Selection and tracking flags (recorded).
  void EnableSelection(WORD flags) { m_nSelectionFlags = flags; }
  WORD GetSelectionFlags() const { return m_nSelectionFlags; }
  void EnableTrackColWidth(WORD flags) { m_nTrackColWidth = flags; }
  WORD GetTrackColWidthFlags() const { return m_nTrackColWidth; }
  void EnableTrackRowHeight(WORD flags) { m_nTrackRowHeight = flags; }
  WORD GetTrackRowHeightFlags() const { return m_nTrackRowHeight; }
  CGXProperties* GetProperties() { return &m_properties; }
  kpl::grid::GridData& Data() { return *m_data; }

 private:
  BOOL m_bUndo = TRUE;
  BOOL m_bLockReadOnly = TRUE;
  WORD m_nSelectionFlags = 0xFFFF;
  WORD m_nTrackColWidth = 0xFFFF;
  WORD m_nTrackRowHeight = 0xFFFF;
  CGXProperties m_properties;
  std::unique_ptr<kpl::grid::GridData> m_data;
};

class KPL_API CGXGridCore {
 public:
  explicit CGXGridCore(CWnd* gridWnd = nullptr);
  virtual ~CGXGridCore();
  CGXGridCore(const CGXGridCore&) = delete;
  CGXGridCore& operator=(const CGXGridCore&) = delete;

  CWnd* GridWnd() const { return m_pGridWnd; }

  // ---- set-up ---------------------------------------------------------------------------------------------
  // Creates the parameter object when there is none, registers the standard controls, then OnInitialUpdate.
  virtual void Initialize();
  virtual void OnInitialUpdate();
  CGXGridParam* GetParam() { return m_pParam; }
  void SetParam(CGXGridParam* param, BOOL mustDelete = TRUE);
  // A control for cells whose style names `id`; `isDefault` makes it the control of cells without a known id.
  void RegisterControl(WORD id, CGXControl* control, BOOL isDefault = FALSE, BOOL mustDelete = TRUE);
  CGXControl* GetRegisteredControl(WORD id);
  // The control of the cell's effective style.
  virtual CGXControl* GetControl(ROWCOL row, ROWCOL col);

  // ---- rows and columns -----------------------------------------------------------------------------------
  BOOL SetRowCount(ROWCOL rows, UINT flags = GX_UPDATENOW);
  BOOL SetColCount(ROWCOL cols, UINT flags = GX_UPDATENOW);
  ROWCOL GetRowCount();
  ROWCOL GetColCount();
  BOOL HideRows(ROWCOL from, ROWCOL to, BOOL hide = TRUE, UINT flags = GX_UPDATENOW);
  BOOL HideCols(ROWCOL from, ROWCOL to, BOOL hide = TRUE, UINT flags = GX_UPDATENOW);
  BOOL IsRowHidden(ROWCOL row);
  BOOL IsColHidden(ROWCOL col);
  BOOL SetColWidth(ROWCOL from, ROWCOL to, int width, UINT flags = GX_UPDATENOW);
  BOOL SetRowHeight(ROWCOL from, ROWCOL to, int height, UINT flags = GX_UPDATENOW);
  // 0 for a hidden row or column.
  int GetColWidth(ROWCOL col);
  int GetRowHeight(ROWCOL row);
  int CalcSumOfColWidths(ROWCOL from, ROWCOL to);
  int CalcSumOfRowHeights(ROWCOL from, ROWCOL to);
  void SetDefaultColWidth(int width);
  void SetDefaultRowHeight(int height);

  // ---- styles and values ----------------------------------------------------------------------------------
  BOOL SetStyleRange(const CGXRange& range, const CGXStyle& style, GXModifyType modifyType = gxOverride,
                     int type = 0, UINT flags = GX_UPDATENOW);
  // type 0: the effective style (base styles filled in); type -1: the cell's own style only. gxCopy replaces
  // `style`, the other modify types apply onto it. FALSE for a cell outside the grid.
  BOOL GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, GXModifyType modifyType = gxCopy, int type = 0);
  // The raw store of one cell's style (no lock, no notification).
  virtual BOOL StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, GXModifyType modifyType,
                                int type = 0);
  BOOL SetValueRange(const CGXRange& range, LPCWSTR value, UINT flags = GX_UPDATENOW);
  BOOL SetValueRange(const CGXRange& range, const CString& value, UINT flags = GX_UPDATENOW) {
    return SetValueRange(range, value.GetString(), flags);
  }
  BOOL SetValueRange(const CGXRange& range, int value, UINT flags = GX_UPDATENOW);
  BOOL SetValueRange(const CGXRange& range, unsigned int value, UINT flags = GX_UPDATENOW);
  BOOL SetValueRange(const CGXRange& range, long value, UINT flags = GX_UPDATENOW);
  BOOL SetValueRange(const CGXRange& range, unsigned long value, UINT flags = GX_UPDATENOW);
  BOOL SetValueRange(const CGXRange& range, double value, UINT flags = GX_UPDATENOW);
  // The cell's stored value (the effective style's).
  CString GetValueRowCol(ROWCOL row, ROWCOL col);
  // styleToo TRUE removes the cells' whole styles (values included); FALSE only their values.
  BOOL ClearCells(const CGXRange& range, BOOL styleToo = TRUE, UINT flags = GX_UPDATENOW);
  BOOL ChangeStandardStyle(const CGXStyle& style, GXModifyType modifyType = gxOverride, UINT flags = GX_UPDATENOW);
  BOOL ChangeColHeaderStyle(const CGXStyle& style, GXModifyType modifyType = gxOverride, UINT flags = GX_UPDATENOW);
  BOOL ChangeRowHeaderStyle(const CGXStyle& style, GXModifyType modifyType = gxOverride, UINT flags = GX_UPDATENOW);
  CGXStyle& StandardStyle();
  CGXStyle& ColHeaderStyle();
  CGXStyle& RowHeaderStyle();

  // ---- covered cells --------------------------------------------------------------------------------------
  // Joins the block into one cell shown with the top-left cell's style; a block of one cell removes the
  // covering that starts there. FALSE for a block outside the grid or overlapping another one.
  BOOL SetCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, UINT flags = GX_UPDATENOW);
  // The covered block that holds the cell (then `range` and the answer &range), else null.
  CGXRange* GetCoveredCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range);

  // ---- current cell and editing ---------------------------------------------------------------------------
  virtual BOOL SetCurrentCell(ROWCOL row, ROWCOL col, UINT flags = GX_SCROLLINVIEW | GX_UPDATENOW);
  BOOL GetCurrentCell(ROWCOL& row, ROWCOL& col, BOOL ignorePrivate = TRUE);
  BOOL GetCurrentCell(ROWCOL* row, ROWCOL* col, BOOL ignorePrivate = TRUE);
  // With no arguments: whether there is a current cell.
  BOOL IsCurrentCell(ROWCOL row = GX_INVALID, ROWCOL col = GX_INVALID);
  // Saving: stores a changed editor (see above), FALSE when validation refused it. Not saving: drops the edit.
  BOOL TransferCurrentCell(BOOL saveAndValidate = TRUE, UINT flags = GX_UPDATENOW, BOOL createHint = TRUE);
  // Whether (row, col) may become current (select) or the current cell may be left (not select).
  virtual BOOL CanSelectCurrentCell(BOOL select, ROWCOL row, ROWCOL col, ROWCOL oldRow, ROWCOL oldCol);
  CGXControl* GetCurrentCellControl();
  // From (row, col), the next cell that can be current and is enabled in the direction (GX_RIGHT, GX_LEFT
  // within the row; GX_DOWN, GX_UP within the column); moves (row, col) there and answers TRUE, else FALSE.
  BOOL FindNextCell(int direction, ROWCOL& row, ROWCOL& col);
  // Whether the user can change the cell (enabled and not read-only).
  BOOL IsCellEditable(ROWCOL row, ROWCOL col);

  // ---- view state (recorded) ------------------------------------------------------------------------------
  // SB_HORZ, SB_VERT or SB_BOTH.
  void SetScrollBarMode(int bar, int mode, BOOL redraw = TRUE);
  int GetScrollBarMode(int bar);
  void EnableIntelliMouse(BOOL enable = TRUE) { m_bIntelliMouse = enable; }
  BOOL IsIntelliMouse() const { return m_bIntelliMouse; }
  void EnableThumbTrack(BOOL enable = TRUE) { m_bThumbTrack = enable; }
  BOOL SetFrozenRows(ROWCOL frozenRows, ROWCOL headerRows = 1, UINT flags = GX_UPDATENOW);
  BOOL SetFrozenCols(ROWCOL frozenCols, ROWCOL headerCols = 1, UINT flags = GX_UPDATENOW);
  ROWCOL GetFrozenRows();
  ROWCOL GetFrozenCols();
  ROWCOL GetHeaderRows();
  ROWCOL GetHeaderCols();
  ROWCOL GetTopRow();
  ROWCOL GetLeftCol();
  BOOL SetTopRow(ROWCOL row, UINT flags = GX_UPDATENOW);
  BOOL SetLeftCol(ROWCOL col, UINT flags = GX_UPDATENOW);
  void GetTopLeftRowCol(ROWCOL& row, ROWCOL& col);
  void GetTopLeftRowCol(ROWCOL* row, ROWCOL* col);
  BOOL SetTopLeftRowCol(ROWCOL row, ROWCOL col, UINT flags = GX_UPDATENOW);
  void RedrawRowCol(ROWCOL row, ROWCOL col, UINT flags = GX_UPDATENOW, BOOL createHint = FALSE);
  void RedrawRowCol(const CGXRange& range, UINT flags = GX_UPDATENOW, BOOL createHint = FALSE);
  void Redraw(UINT flags = GX_UPDATENOW, BOOL createHint = FALSE);
  // Answers the previous state.
  BOOL LockUpdate(BOOL lock = TRUE);
  BOOL IsLockUpdate() const { return m_bLockUpdate; }
  int GetZoom() const { return 100; }
  // The grid's client rectangle.
  CRect GetGridRect();
  // The cell's rectangle in the grid window (rows and columns laid out from the top-left corner; hidden ones
  // have no size; a covered block's top-left cell spans the block).
  CRect CalcRectFromRowCol(ROWCOL row, ROWCOL col);
  // The cell at a point of the grid window; FALSE outside every cell. An inner covered cell answers the
  // block's top-left cell.
  BOOL HitTestRowCol(CPoint point, ROWCOL& row, ROWCOL& col);
  // How many redraws were asked for (RedrawRowCol, Redraw): tests read it.
  int RedrawCount() const { return m_nRedraws; }

  // ---- notifications (overridables) ---------------------------------------------------------------------------
  virtual void OnModifyCell(ROWCOL row, ROWCOL col);
  virtual BOOL OnValidateCell(ROWCOL row, ROWCOL col);
  virtual void OnClickedButtonRowCol(ROWCOL row, ROWCOL col);
  virtual BOOL OnStartEditing(ROWCOL row, ROWCOL col);
  virtual BOOL OnEndEditing(ROWCOL row, ROWCOL col);
  virtual BOOL OnActivateGrid(BOOL activate);
  virtual BOOL OnGridKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual BOOL OnGridChar(UINT nChar, UINT nRepCnt, UINT nFlags);

  // ---- used by the controls ---------------------------------------------------------------------------------
  // Stores a value the user gave the cell (no lock; the caller checked that the cell is editable).
  BOOL StoreUserValue(ROWCOL row, ROWCOL col, const CString& value);
  // A choice from a list is made: the current cell's editor is stored without validation, then OnModifyCell
  // and OnEndEditing.
  BOOL StoreCurrentCellChoice();
  // The current cell's control started or ended an edit (OnStartEditing, OnEndEditing).
  BOOL NotifyStartEditing();
  void NotifyEndEditing();

  // Whether the cell being clicked was current already when the button went down.
  BOOL WasCurrentWhenPressed() const { return m_bPressedWasCurrent; }
  // Ends the current cell without notifications (the grid is going away).
  void DeactivateCurrentForDestroy();

  // ---- mouse (the window passes its messages on) ------------------------------------------------------------
  BOOL OnGridLButtonDown(UINT flags, CPoint point);
  BOOL OnGridLButtonUp(UINT flags, CPoint point);

 protected:
  // The key handling of the base OnGridKeyDown after the control declined the key: moves the current cell.
  BOOL ProcessKeys(UINT nChar, UINT nRepCnt, UINT nFlags);
  CWnd* m_pGridWnd;

 private:
  kpl::grid::GridData& Data();
  BOOL InGrid(ROWCOL row, ROWCOL col);
  BOOL RangeWritable(const CGXRange& range, const char* api);
  BOOL ClipRange(const CGXRange& in, CGXRange& out);
  BOOL StoreEditor(BOOL validate);
  // After a change of styles or counts: the current cell's control follows its style (a pending edit stays).
  void RefreshCurrentCell();
  void DeactivateCurrent();
  BOOL MoveByTab(BOOL backward, UINT repeat);
  void LeaveGrid(BOOL backward);

  CGXGridParam* m_pParam = nullptr;
  BOOL m_bOwnsParam = FALSE;
  struct Registered {
    CGXControl* control;
    BOOL mustDelete;
  };
  std::map<WORD, Registered> m_controls;
  WORD m_nDefaultControl = GX_IDS_CTRL_EDIT;
  ROWCOL m_nCurrentRow = GX_INVALID;
  ROWCOL m_nCurrentCol = GX_INVALID;
  CGXControl* m_pCurrentControl = nullptr;
  ROWCOL m_nPressedRow = GX_INVALID;
  ROWCOL m_nPressedCol = GX_INVALID;
  BOOL m_bPressedWasCurrent = FALSE;
  BOOL m_bEditing = FALSE;
  BOOL m_bLockUpdate = FALSE;
  BOOL m_bIntelliMouse = FALSE;
  int m_nRedraws = 0;
  int m_nScrollModes[2] = {0, 0};
  ROWCOL m_nFrozenRows = 0, m_nHeaderRows = 0, m_nFrozenCols = 0, m_nHeaderCols = 0;
  ROWCOL m_nTopRow = 1, m_nLeftCol = 1;

 public:
  BOOL m_bThumbTrack = FALSE;
};

// The grid window. A dialog's grid control (window class "GXWND") becomes one with SubclassDlgItem, then
// Initialize.
class KPL_API CGXGridWnd : public CWnd, public CGXGridCore {
  DECLARE_DYNAMIC(CGXGridWnd)

 public:
  CGXGridWnd();
  ~CGXGridWnd() override;

 protected:
  // DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS, and DLGC_WANTALLKEYS while the current cell is being
  // edited (Enter and Escape then reach the cell). CWnd::OnGetDlgCode answers the window class's default, 0.
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnSetFocus(CWnd* oldWnd);
  afx_msg void OnKillFocus(CWnd* newWnd);
  DECLARE_MESSAGE_MAP()
};

// The grid window class name of dialog templates.
#define GX_GRID_WINDOW_CLASS u"GXWND"

// The kit's life in a module: GXInit when it loads, GXForceTerminate when it unloads. A grid initialised
// after the kit was terminated is journaled ("grid", "Initialize").
KPL_API void GXInit();
KPL_API void GXForceTerminate();
