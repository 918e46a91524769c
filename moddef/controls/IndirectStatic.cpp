/*
 * Draws an ellipsis button inside a grid's static text cell and keeps the text clear of it. The
 * cell creates and owns the button, registers it as a child, and places it in OnInitChildren;
 * GetCellRect shortens the text area to match. The two layouts share the cell height as their
 * measure, so a change to one needs the same change in the other.
 */
#include "controls/IndirectStatic.h"

#include <algorithm>
#include <new>

#include "kpl/gfx/afxgdi.h"

GX_IMPLEMENT_CONTROL(CIndirectStatic, CGXStatic)

namespace {
constexpr COLORREF kTransparentFace = RGB(255, 0, 255);

// A bitmap of the language resources, else of the module itself (looked up once when they are the same).
void LoadFace(CBitmap& face, UINT id) {
  const HINSTANCE language = AfxGetResourceHandle(), module = AfxGetInstanceHandle();
  for (HINSTANCE resources : {language, module == language ? nullptr : module}) {
    if (resources == nullptr) continue;
    if (HBITMAP bitmap = LoadBitmapW(resources, MAKEINTRESOURCEW(id))) {
      // The CBitmap takes over the handle and deletes it with the button.
      face.Attach(bitmap);
      return;
    }
  }
}
}  // namespace

PressableButtonChild::PressableButtonChild(CGXControl* composite) : CGXBitmapButtonChild(composite) {
  LoadFace(m_bmpPressed, IDB_ELIPSIS_PRESSED);
  LoadFace(m_bmpNormal, IDB_ELIPSIS);
}

void PressableButtonChild::Draw(CDC* dc) {
  if (dc == nullptr || m_rect.IsRectEmpty()) return;
  // Without a pressed bitmap the normal face is drawn in both states.
  CBitmap& face = IsPressed() && HasPressedFace() ? m_bmpPressed : m_bmpNormal;
  if (face.GetSafeHandle() == nullptr) return;
  BITMAP size{};
  face.GetBitmap(&size);
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(&face);
  dc->TransparentBlt(m_rect.left, m_rect.top, size.bmWidth, size.bmHeight, &memory, 0, 0, size.bmWidth,
                     size.bmHeight, kTransparentFace);
  // The face must leave the memory DC before that is destroyed; a bitmap can be selected into only
  // one DC at a time.
  memory.SelectObject(old);
}

CIndirectStatic::CIndirectStatic(CGXGridCore* grid) : CGXStatic(grid) {
  // A failed allocation gives a cell without a button, which is why the other methods test for
  // null.
  m_pButton = new (std::nothrow) PressableButtonChild(this);
  if (m_pButton != nullptr) AddChild(m_pButton);
}

CIndirectStatic::~CIndirectStatic() {
  if (m_pButton == nullptr) return;
  // Taken off the child list first, so that the list does not keep a pointer to a deleted button.
  RemoveChild(m_pButton);
  delete m_pButton;
}

void CIndirectStatic::Init(ROWCOL row, ROWCOL col) {
  CGXStatic::Init(row, col);
  CWnd* gridWindow = Grid()->GridWnd();
  if (m_pButton != nullptr && gridWindow != nullptr && gridWindow->m_hWnd != nullptr)
    gridWindow->InvalidateRect(&m_pButton->GetRect());
}

CRect CIndirectStatic::GetCellRect(ROWCOL row, ROWCOL col, LPRECT rectItem, const CGXStyle* style) {
  CRect text = CGXStatic::GetCellRect(row, col, rectItem, style);
  if (rectItem == nullptr) return text;
  // With a text area ending at 100 and a cell 20 high, the text stops at 77, just before the
  // button's left edge at 78.
  const int room = (rectItem->bottom - rectItem->top) + 3;
  text.right = std::max(text.left, text.right - room);
  return text;
}

void CIndirectStatic::OnInitChildren(ROWCOL, ROWCOL, const CRect& rect) {
  if (m_pButton == nullptr) return;
  const int height = rect.Height();
  const CRect square(rect.right - height - 2, rect.top + 1, rect.right - 2, rect.bottom - 2);
  CRect button;
  // Clips the button in narrow cells: 10 wide and 20 high would start it at -12, and the clip
  // moves that to 0.
  button.IntersectRect(&square, &rect);
  m_pButton->SetRect(button);
}
