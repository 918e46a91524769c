// A read-only text cell of the module data grid with a small ellipsis button at its right edge, through which
// the owning dialog offers an indirect choice (the grid reports the click to its owner). The button shows its
// pressed face while it is held down.
#pragma once
#include "kpl/gfx/afximage.h"
#include "kpl/grid/grid.h"

// The button's faces in the resources: normal, and pressed (IDB_ELIPSIS_PRESSED).
inline constexpr UINT IDB_ELIPSIS = 204;
inline constexpr UINT IDB_ELIPSIS_PRESSED = 206;

class PressableButtonChild : public CGXBitmapButtonChild {
 public:
  // Loads both faces: from the language resources first, then from the module's own.
  explicit PressableButtonChild(CGXControl* composite);
  // Nothing for an empty rectangle; else the face at the rectangle's top-left corner, magenta transparent.
  void Draw(CDC* dc) override;
  BOOL HasPressedFace() const { return m_bmpPressed.GetSafeHandle() != nullptr; }

 private:
  CBitmap m_bmpNormal;
  CBitmap m_bmpPressed;
};

class KPL_EXPORT CIndirectStatic : public CGXStatic {
  GX_DECLARE_CONTROL(CIndirectStatic)

 public:
  explicit CIndirectStatic(CGXGridCore* grid);
  ~CIndirectStatic() override;

  void Init(ROWCOL row, ROWCOL col) override;
  // With `rectItem`, the text area stops before the button (never left of the cell's left edge).
  CRect GetCellRect(ROWCOL row, ROWCOL col, LPRECT rectItem = nullptr, const CGXStyle* style = nullptr) override;
  // The button is a square at the right edge, inside the cell.
  void OnInitChildren(ROWCOL row, ROWCOL col, const CRect& rect) override;
  PressableButtonChild* GetButton() const { return m_pButton; }

 private:
  PressableButtonChild* m_pButton = nullptr;
};
