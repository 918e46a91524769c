/*
 * A static text control with its own colours, font and tooltip. The colour setters store a value
 * and request a repaint; the parent's colour message, reflected back to the control, then picks up
 * the colours and a brush. Changes to one font property read the current description through
 * GetLogFont, alter it and hand it to SetLogFont, which builds a new font. The tooltip is created
 * on demand once the window exists, and messages are relayed to it before normal handling.
 */
#include "PVComponents/HMXStatic.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CHMXStatic, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// Copies at most the 31 characters a font description holds, and its terminator.
void CopyFaceName(LOGFONT& description, LPCWSTR faceName) {
  size_t n = 0;
  while (faceName && n < LF_FACESIZE - 1 && faceName[n] != 0) {
    description.lfFaceName[n] = faceName[n];
    ++n;
  }
  // Clears the rest of the array, which also supplies the terminator. A null name leaves it empty,
  // and the system then picks a face by the other attributes.
  std::fill(description.lfFaceName + n, description.lfFaceName + LF_FACESIZE, WCHAR{0});
}

}  // namespace

CHMXStatic::CHMXStatic()
    : m_crTextColor(GetSysColor(COLOR_WINDOWTEXT)), m_crBkColor(GetSysColor(COLOR_WINDOW)), m_bTransparent(FALSE) {
  m_BkBrush.CreateSolidBrush(m_crBkColor);
  m_HollowBrush.Attach(GetStockObject(NULL_BRUSH));
}

CHMXStatic::~CHMXStatic() {
  m_BkBrush.DeleteObject();
  m_HollowBrush.DeleteObject();
  m_Font.DeleteObject();
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.DestroyWindow();
}

BOOL CHMXStatic::SetTextColor(COLORREF color) {
  m_crTextColor = color;
  // Colours may be set before the window is created; there is nothing to repaint then.
  if (GetSafeHwnd()) Invalidate();
  return TRUE;
}

BOOL CHMXStatic::GetTextColor(COLORREF* color) const {
  if (color) *color = m_crTextColor;
  return TRUE;
}

BOOL CHMXStatic::SetBkColor(COLORREF color) {
  m_crBkColor = color;
  // The old brush must go first, because a CBrush that still holds a handle cannot take a new one.
  m_BkBrush.DeleteObject();
  m_BkBrush.CreateSolidBrush(color);
  if (GetSafeHwnd()) Invalidate();
  return TRUE;
}

BOOL CHMXStatic::GetBkColor(COLORREF* color) const {
  if (color) *color = m_crBkColor;
  return TRUE;
}

BOOL CHMXStatic::SetTransparent(BOOL transparent) {
  m_bTransparent = transparent;
  if (GetSafeHwnd()) Invalidate();
  return TRUE;
}

// A point is 1/72 inch, so 12 points at 96 dpi give -16. The negative sign asks for character
// height rather than cell height.
LONG CHMXStatic::HeightOfPoints(LONG pointSize) {
  // Without a window this is the screen's device context, so a font can be prepared before the
  // control is created.
  CClientDC dc(GetSafeHwnd() ? this : nullptr);
  const int dpi = dc.GetSafeHdc() ? dc.GetDeviceCaps(LOGPIXELSY) : 96;
  return -MulDiv(pointSize, dpi, 72);
}

// Starts from an empty description, so a rotation or other attribute set earlier is lost, unlike
// with the setters for single properties.
BOOL CHMXStatic::SetTextFont(LONG pointSize, BOOL bold, BOOL italic, LPCWSTR faceName) {
  LOGFONT description{};
  description.lfHeight = HeightOfPoints(pointSize);
  description.lfWeight = bold ? FW_BOLD : 0;
  description.lfItalic = static_cast<BYTE>(italic ? 1 : 0);
  description.lfCharSet = DEFAULT_CHARSET;
  CopyFaceName(description, faceName);
  return SetLogFont(&description);
}

BOOL CHMXStatic::SetFontSize(int pointSize) {
  LOGFONT description{};
  GetLogFont(&description);
  description.lfHeight = HeightOfPoints(pointSize);
  // Zero lets the system choose a width that suits the new height; a width kept from the old size
  // would distort the characters.
  description.lfWidth = 0;
  return SetLogFont(&description);
}

BOOL CHMXStatic::SetBold(BOOL bold) {
  LOGFONT description{};
  GetLogFont(&description);
  description.lfWeight = bold ? FW_BOLD : 0;
  return SetLogFont(&description);
}

BOOL CHMXStatic::SetItalic(BOOL italic) {
  LOGFONT description{};
  GetLogFont(&description);
  description.lfItalic = static_cast<BYTE>(italic ? 1 : 0);
  return SetLogFont(&description);
}

BOOL CHMXStatic::SetFontRotation(int degrees) {
  LOGFONT description{};
  GetLogFont(&description);
  // GDI counts in tenths of a degree, so 90 becomes 900. Escapement and orientation get the same
  // value, as the default graphics mode requires.
  description.lfEscapement = degrees * 10;
  description.lfOrientation = degrees * 10;
  return SetLogFont(&description);
}

BOOL CHMXStatic::SetFontFaceName(LPCWSTR faceName) {
  LOGFONT description{};
  GetLogFont(&description);
  CopyFaceName(description, faceName);
  return SetLogFont(&description);
}

// Looks first at the control's own font, then at the one the window uses, then at the default GUI
// font, so a single property can be changed before any font was set.
BOOL CHMXStatic::GetLogFont(LOGFONT* description) {
  if (!description) return FALSE;
  if (m_Font.GetSafeHandle()) return m_Font.GetLogFont(description) != 0;
  HGDIOBJ font = GetSafeHwnd() ? reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)) : nullptr;
  if (!font) font = GetStockObject(DEFAULT_GUI_FONT);
  return ::GetObjectW(font, sizeof(LOGFONT), description) != 0;
}

BOOL CHMXStatic::SetLogFont(LOGFONT* description) {
  if (!description) return FALSE;
  m_Font.DeleteObject();
  if (!m_Font.CreateFontIndirect(description)) return FALSE;
  // The window keeps only the handle, so m_Font must live as long as the window uses it.
  if (GetSafeHwnd()) SetFont(&m_Font, TRUE);
  return TRUE;
}

// May be called repeatedly: it does nothing once the tooltip exists or while the control has no
// window.
void CHMXStatic::InitToolTip() {
  if (m_ToolTip.GetSafeHwnd() || !GetSafeHwnd()) return;
  if (!m_ToolTip.Create(this)) return;
  m_ToolTip.Activate(TRUE);
  // Setting a maximum width also lets the tooltip break long text into several lines.
  m_ToolTip.SetMaxTipWidth(400);
}

BOOL CHMXStatic::SetToolTipText(LPCWSTR text, BOOL activate) {
  InitToolTip();
  if (!m_ToolTip.GetSafeHwnd()) return TRUE;
  // The tool is registered once, with id 1 and the client area of that moment; later calls only
  // replace the text and the active state.
  if (m_ToolTip.GetToolCount() == 0) {
    CRect client;
    GetClientRect(&client);
    m_ToolTip.AddTool(this, text, &client, 1);
  }
  m_ToolTip.UpdateTipText(text, this, 1);
  m_ToolTip.Activate(activate);
  return TRUE;
}

// Returns FALSE until SetToolTipText has registered a tool.
BOOL CHMXStatic::ActivateToolTip(BOOL activate) {
  if (!m_ToolTip.GetSafeHwnd() || m_ToolTip.GetToolCount() == 0) return FALSE;
  m_ToolTip.Activate(activate);
  return TRUE;
}

BOOL CHMXStatic::PreTranslateMessage(MSG* msg) {
  InitToolTip();
  // The tooltip gets no mouse messages of its own from this control, so they must be passed on for
  // it to know when to appear.
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.RelayEvent(msg);
  return CStatic::PreTranslateMessage(msg);
}

HBRUSH CHMXStatic::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(m_crTextColor);
  if (m_bTransparent) {
    dc->SetBkMode(TRANSPARENT);
    // The hollow brush paints nothing, so whatever lies behind the text stays visible.
    return static_cast<HBRUSH>(m_HollowBrush.GetSafeHandle());
  }
  dc->SetBkMode(OPAQUE);
  dc->SetBkColor(m_crBkColor);
  // The brush remains a member of the control; the caller uses it for painting and must not delete
  // it.
  return m_BkBrush;
}

// Prepares only the device context; the erasing itself is left to the base class.
BOOL CHMXStatic::OnEraseBkgnd(CDC* dc) {
  if (m_bTransparent)
    dc->SetBkMode(TRANSPARENT);
  else
    dc->SetBkColor(m_crBkColor);
  return CStatic::OnEraseBkgnd(dc);
}
