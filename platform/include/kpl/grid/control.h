// Cell controls: the objects that show and edit the cells of one kind (by the style's control id). A grid
// keeps one object per registered id; the object serves the current cell while that cell is current (it is
// "active" then) and holds its editor text until the grid stores it.
//
// Standard controls (registered by CGXGridCore::Initialize): an edit cell (GX_IDS_CTRL_EDIT, the default),
// the static text cell (GX_IDS_CTRL_STATIC and GX_IDS_CTRL_STATICTEXT), the check box (GX_IDS_CTRL_CHECKBOX)
// and the drop-down choice list (GX_IDS_CTRL_CBS_DROPDOWNLIST, a CGXComboBoxWnd).
#pragma once
#include <vector>

#include "kpl/grid/style.h"
#include "kpl/ui/input.h"
#include "kpl/ui/controls_afx.h"
#include "kpl/ui/geometry.h"

class CDC;
class CGXGridCore;
class CGXControl;

// The class record of a cell control class (its name and its base class's record).
struct KPL_API CGXControlClass {
  const char* m_lpszClassName;
  const CGXControlClass* (*m_pfnGetBaseClass)();
  BOOL IsDerivedFrom(const CGXControlClass* base) const;
};

#define GX_CONTROL_CLASS(class_name) (&class_name::ms_class##class_name)

#define GX_DECLARE_CONTROL(class_name)                         \
 public:                                                       \
  static const CGXControlClass ms_class##class_name;           \
  static const CGXControlClass* _GetControlBaseClass();        \
  const CGXControlClass* GetControlClass() const override;

#define GX_IMPLEMENT_CONTROL(class_name, base_class_name)                                              \
  const CGXControlClass class_name::ms_class##class_name = {#class_name, &class_name::_GetControlBaseClass}; \
  const CGXControlClass* class_name::_GetControlBaseClass() { return GX_CONTROL_CLASS(base_class_name); }   \
  const CGXControlClass* class_name::GetControlClass() const { return GX_CONTROL_CLASS(class_name); }

// A small window-less part of a cell (a button at its edge).
class KPL_API CGXChild {
 public:
  explicit CGXChild(CGXControl* composite);
  virtual ~CGXChild() = default;
  CGXChild(const CGXChild&) = delete;
  CGXChild& operator=(const CGXChild&) = delete;

  virtual void SetRect(const CRect& rect) { m_rect = rect; }
  const CRect& GetRect() const { return m_rect; }
  virtual BOOL Intersects(CPoint point) const;
  virtual void Draw(CDC* dc) { (void)dc; }
  // Mouse on the child; a release over a pressed child is a click (the composite's OnClickedButton).
  virtual BOOL LButtonDown(UINT flags, CPoint point);
  virtual BOOL LButtonUp(UINT flags, CPoint point);
  BOOL IsPressed() const { return m_bPressed; }
  void SetPressed(BOOL pressed) { m_bPressed = pressed; }
  CGXControl* Composite() const { return m_pComposite; }

  CRect m_rect;
  BOOL m_bPressed = FALSE;

 protected:
  CGXControl* m_pComposite;
};

class KPL_API CGXButton : public CGXChild {
 public:
  using CGXChild::CGXChild;
};

// A button child that shows a bitmap (derived classes load and draw their faces).
class KPL_API CGXBitmapButtonChild : public CGXButton {
 public:
  using CGXButton::CGXButton;
};

class KPL_API CGXControl {
 public:
  static const CGXControlClass ms_classCGXControl;
  static const CGXControlClass* _GetControlBaseClass() { return nullptr; }
  virtual const CGXControlClass* GetControlClass() const { return &ms_classCGXControl; }
  BOOL IsKindOf(const CGXControlClass* cls) const;

  explicit CGXControl(CGXGridCore* grid);
  virtual ~CGXControl();
  CGXControl(const CGXControl&) = delete;
  CGXControl& operator=(const CGXControl&) = delete;

  CGXGridCore* Grid() const { return m_pGrid; }

  // ---- the current cell ----------------------------------------------------------------------------------
  // The cell becomes current: the control takes its value as the editor text (not modified).
  virtual void Init(ROWCOL row, ROWCOL col);
  // The current cell moves to (newRow, newCol) (GX_INVALID when none); FALSE keeps it here.
  virtual BOOL OnLeftCell(ROWCOL newRow, ROWCOL newCol);
  BOOL IsInit() const { return m_nRow != GX_INVALID; }
  // This control edits the current cell.
  virtual BOOL IsActive();
  virtual void SetActive(BOOL active);
  // The editor text (the text shown: for a list with display choice, the item's text).
  virtual void SetCurrentText(const CString& text);
  virtual void GetCurrentText(CString& text);
  // The value the editor would store.
  virtual BOOL GetValue(CString& value);
  // Takes the stored value again as the editor text; a pending edit is dropped.
  virtual void Refresh();
  // Writes the editor text into the cell (the grid calls it from TransferCurrentCell).
  virtual BOOL Store();
  virtual BOOL GetModify();
  virtual void SetModify(BOOL modified);
  // Whether the user can change the cell with this control (enabled and not read-only).
  virtual BOOL CanEdit();

  // ---- keys and mouse (the grid passes them on while the cell is current) ---------------------------------
  virtual BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual BOOL OnGridChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  // A click on cell (row, col) at `point` (grid client coordinates): pressed, then released.
  virtual BOOL LButtonDown(ROWCOL row, ROWCOL col, UINT flags, CPoint point);
  virtual BOOL LButtonUp(ROWCOL row, ROWCOL col, UINT flags, CPoint point);
  // A child button was clicked: the grid's OnClickedButtonRowCol for the cell.
  virtual void OnClickedButton(CGXChild* child);

  // ---- geometry and drawing -------------------------------------------------------------------------------
  // The text area of the cell: `rectItem` when given (derived controls narrow it), else the cell's rectangle.
  virtual CRect GetCellRect(ROWCOL row, ROWCOL col, LPRECT rectItem = nullptr, const CGXStyle* style = nullptr);
  // Places the children inside the cell rectangle.
  virtual void OnInitChildren(ROWCOL row, ROWCOL col, const CRect& rect);
  // Nothing is drawn by the kit; derived controls may draw into a device context they are given.
  virtual void Draw(CDC* dc, CRect rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                    const CGXStyle* standardStyle);

  // ---- children -------------------------------------------------------------------------------------------
  void AddChild(CGXChild* child);
  void RemoveChild(CGXChild* child);
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CGXChild* GetChild(int index) const;

  ROWCOL m_nRow = GX_INVALID;  // the cell the control was initialised for
  ROWCOL m_nCol = GX_INVALID;

 protected:
  // The stored value of the control's cell, as the editor shows it.
  virtual CString TextFromValue(const CString& value);
  // Sets the editor text as a user change: the first change asks the grid's OnStartEditing (FALSE refuses).
  BOOL UserChange(const CString& text);
  // The editor text without notifications.
  CString m_strText;
  BOOL m_bModify = FALSE;
  BOOL m_bActive = FALSE;
  CGXGridCore* m_pGrid;
  std::vector<CGXChild*> m_children;
};

// Read-only text.
class KPL_API CGXStatic : public CGXControl {
  GX_DECLARE_CONTROL(CGXStatic)
 public:
  using CGXControl::CGXControl;
  BOOL CanEdit() override { return FALSE; }
};

// Free text: typed characters replace the text at the first key, then extend it; Backspace removes the last
// character; Enter stores, Escape drops the edit.
class KPL_API CGXEditControl : public CGXControl {
  GX_DECLARE_CONTROL(CGXEditControl)
 public:
  using CGXControl::CGXControl;
  BOOL OnGridChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};

// A box ticked when the value is "1"; the choice list is its label. A click on an enabled, editable cell
// stores the other value at once and then calls the grid's OnClickedButtonRowCol (not OnModifyCell).
class KPL_API CGXCheckBox : public CGXControl {
  GX_DECLARE_CONTROL(CGXCheckBox)
 public:
  using CGXControl::CGXControl;
  BOOL LButtonUp(ROWCOL row, ROWCOL col, UINT flags, CPoint point) override;
  static BOOL IsTicked(const CString& value);
};

// A drop-down list in a combo box window (a child of the grid window, shown over the current cell). The list
// comes from the cell's choice list (m_bFillWithChoiceList). A user's choice from the closed list, or from
// the open list when it closes, is stored at once and then reported by the grid's OnModifyCell; moving through
// the open list changes only the editor. With m_bDispChoice the value is the item's index, else its text.
class KPL_API CGXComboBoxWnd : public CComboBox, public CGXControl {
  GX_DECLARE_CONTROL(CGXComboBoxWnd)
 public:
  explicit CGXComboBoxWnd(CGXGridCore* grid);
  ~CGXComboBoxWnd() override;
  using CComboBox::Create;
  // Creates the window as a hidden child of the grid window.
  BOOL Create(DWORD style, UINT id);

  void Init(ROWCOL row, ROWCOL col) override;
  void SetActive(BOOL active) override;
  void SetCurrentText(const CString& text) override;
  void GetCurrentText(CString& text) override;
  BOOL GetValue(CString& value) override;
  void Refresh() override;
  BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  BOOL OnGridChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  BOOL LButtonUp(ROWCOL row, ROWCOL col, UINT flags, CPoint point) override;

  // The options (recorded; m_bFillWithChoiceList, m_bDispChoice and m_bWantArrowKeys act as described).
  BOOL m_bFillWithChoiceList = TRUE;  // the list holds the cell's choice list
  BOOL m_bWantArrowKeys = FALSE;      // Up and Down move through the list instead of moving the current cell
  BOOL m_bDispChoice = FALSE;         // the value is the index of the item
  BOOL m_bSizeToContent = FALSE;      // the drop-down list is as wide as its widest item
  int m_nItemHeight = 0;              // recorded
  int m_nMaxDropRows = 8;             // rows of the drop-down list at most

 protected:
  // The items of a cell's choice list: one a line (none for an empty list).
  static std::vector<CString> ChoiceItems(const CString& list);
  CString TextFromValue(const CString& value) override;
  afx_msg void OnSelChange();
  afx_msg void OnSelEndOk();
  afx_msg void OnSelEndCancel();
  DECLARE_MESSAGE_MAP()

 private:
  void FillList();
  void ShowSelection();
};
