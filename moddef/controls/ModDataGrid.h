// The module data grid of the drive definition dialogs (datalinks, parameters, drives behind an adapter): it
// reports cell changes and button clicks to the dialog that owns it, edits drop-down cells (control 138) with
// its own CModDataComboBox, and walks Tab and Shift+Tab through the cells the user can work, leaving the grid
// for the dialog's next or previous control at either end.
#pragma once
#include "ModDefCore/ModDefDirectedCtrlBase.h"
#include "kpl/grid/grid.h"

class CModDataComboBox;

// What the grid tells the dialog that owns it (the drive definition dialogs): a cell changed, a cell's button
// was clicked.
class IModDataGridOwner {
 public:
  virtual BOOL OnParameterChange(long row, long column, int* result, int flags) = 0;
  virtual void OnGridClickedButton(long row, long column, int flags) = 0;

 protected:
  ~IModDataGridOwner() = default;
};

// The cell control id of the data grid's drop-down cells, and the window id of its combo box.
inline constexpr WORD kModDataComboBoxControlId = 138;

class CModDataGrid : public CGXGridWnd, public CModDefDirectedCtrlBase {
 public:
  CModDataGrid() = default;
  CModDataGrid(const CModDataGrid&) = delete;
  CModDataGrid& operator=(const CModDataGrid&) = delete;

  // The dialog told of changes and clicks (null: none).
  void SetOwnerDialog(IModDataGridOwner* owner) { m_pOwnerDialog = owner; }
  // The cell being edited, or -1, -1.
  void GetEditingCell(long* row, long* column) const;
  CModDataComboBox* GetComboBoxCell() const { return m_pComboBox; }

  void OnInitialUpdate() override;
  BOOL OnStartEditing(ROWCOL row, ROWCOL col) override;
  BOOL OnEndEditing(ROWCOL row, ROWCOL col) override;
  void OnModifyCell(ROWCOL row, ROWCOL col) override;
  BOOL OnValidateCell(ROWCOL row, ROWCOL col) override;
  void OnClickedButtonRowCol(ROWCOL row, ROWCOL col) override;
  BOOL OnGridKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

 private:
  // Whether the walk may stop on (row, col).
  BOOL IsTabStop(ROWCOL row, ROWCOL col);
  // Tab and Shift+Tab: the next cell that is a tab stop, else the dialog's next control.
  BOOL MoveByTabKey(BOOL backward);
  // Whether the cell's control is a drop-down list that is open now.
  BOOL IsListDroppedDown(ROWCOL row, ROWCOL col);

  IModDataGridOwner* m_pOwnerDialog = nullptr;
  CModDataComboBox* m_pComboBox = nullptr;  // registered with the grid, deleted by it
  long m_nEditingRow = -1;
  long m_nEditingColumn = -1;
};
