// The type definition field grid: one row per field of the edited type definition, the field's name in
// column 1 and a drop-down list of its choices in column 2 (the value is the index of the choice). A choice is
// written into the type definition at once and reported to the director; the rows below it are filled again,
// since a field's choices may depend on those before it; a later field that the change forced off the choice the
// user made there (or the one it opened with) takes that choice again as soon as it is offered again, so that a
// choice taken back restores what it displaced. The grid lays itself out between two controls of its
// dialog and walks Tab and Shift+Tab through its cells before leaving for the dialog's other controls.
#pragma once
#include <map>
#include <string>

#include "ModDefCore/ModDefDirectedCtrlBase.h"
#include "kpl/atl.h"
#include "kpl/grid/grid.h"

// The cell attribute that holds a value cell's field key.
inline constexpr WORD kFieldKeyAttribute = 1;

class CModDefGrid : public CGXGridWnd, public CModDefDirectedCtrlBase {
 public:
  // `leftAnchorId`: the control where column 1 starts; `valueAnchorId`: the control where column 2 starts,
  // whose width is column 2's least width.
  CModDefGrid(int leftAnchorId, int valueAnchorId);
  CModDefGrid(const CModDefGrid&) = delete;
  CModDefGrid& operator=(const CModDefGrid&) = delete;

  // Binds the director and builds the rows from the type definition's fields; the failing step's HRESULT,
  // else the layout's.
  HRESULT CreateCells(IModDefDirector* director);
  // Fills every row again from the type definition (stopping at the first that fails), then the enabled
  // state; S_OK.
  HRESULT UpdateCells();
  void EnableGrid(BOOL enable);
  void EnableGridFromDirector();
  // Writes the values of cells (1, 2) and (2, 2) into the type definition again; FALSE for a smaller grid.
  BOOL RefreshValueCells();
  void MarkDefinitionChanged();
  void SetAllowEdit(BOOL allow) { m_bAllowEdit = allow; }
  void SetForceAllowEdit(BOOL force) { m_bForceAllowEdit = force; }
  BOOL GetAllowEdit() const { return m_bAllowEdit; }
  BOOL GetForceAllowEdit() const { return m_bForceAllowEdit; }
  // Makes the key at `index` of the field list the current field key (empty beyond the list).
  HRESULT SelectFieldKey(int index);
  // Fills the choices and the current choice of `row` for the current field key.
  HRESULT FillValueCell(ROWCOL row);
  // Writes the choice `text` (an index) of cell (row, col) for the cell's field key.
  HRESULT SetFieldValue(ROWCOL row, ROWCOL col, const CString& text, int* index);
  HRESULT SetFieldChoice(BSTR key, int index);

  int GetFieldCount() const { return m_nFieldCount; }
  BOOL IsGridActive() const { return m_bGridActive; }

  void OnModifyCell(ROWCOL row, ROWCOL col) override;
  BOOL OnActivateGrid(BOOL activate) override;
  BOOL SetCurrentCell(ROWCOL row, ROWCOL col, UINT flags = GX_SCROLLINVIEW | GX_UPDATENOW) override;
  BOOL OnGridKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

 protected:
  afx_msg UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()

 private:
  ITypeDefinition* TypeDefinition();
  HRESULT LayOut();
  // Tab and Shift+Tab `repeat` cells on; FALSE when the walk left the grid.
  BOOL MoveByTabKey(BOOL backward, UINT repeat);
  BOOL IsInnerCoveredCell(ROWCOL row, ROWCOL col);
  // The choice the type definition holds for the field of `row` becomes the one that field keeps.
  void RememberChoice(ROWCOL row);
  // The fields below `row` take their kept choice again where the type definition offers it.
  void RestoreKeptChoicesBelow(ROWCOL row);
  CComBSTR FieldKeyOfRow(ROWCOL row);

  int m_nLeftAnchorId;
  int m_nValueAnchorId;
  int m_nFieldCount = 0;
  int m_nSelectedFieldIndex = -1;
  CComBSTR m_bstrCurrentFieldKey;
  BOOL m_bGridActive = FALSE;
  ROWCOL m_nLastRow = 1;
  ROWCOL m_nLastCol = 0;
  BOOL m_bAllowEdit = TRUE;
  BOOL m_bForceAllowEdit = FALSE;
  // Per field key, the choice (the type definition's index) the user made or the field opened with.
  std::map<std::u16string, LONG> m_keptChoices;
};
