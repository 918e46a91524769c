// The colours of a control as its parent chooses them with the WM_CTLCOLOR* messages.
#include "kpl/gfx/dc.h"
#include "kpl/gfx/gdi.h"
#include "kpl/gfx/metrics.h"
#include "controls/control_util.h"

namespace kpl::ui {
namespace {

// Finds the colours of a control by asking its parent, as painting would. The window class and
// style give a kind, the kind gives the WM_CTLCOLOR message, and ControlColorsOf sends that
// message with a prepared device context. It then reads back what the parent set there and the
// brush it returned.
enum class Kind { Static, Edit, Button, List };

Kind KindOf(HWND control) {
  WCHAR name[64] = {};
  GetClassNameW(control, name, 64);
  std::u16string cls(name);
  // Class names do not depend on case, so the ASCII letters are raised before the comparisons.
  for (char16_t& c : cls)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  DWORD style = controls::StyleOf(control);
  if (cls == u"EDIT") {
    // A read-only or disabled edit control asks with WM_CTLCOLORSTATIC and gets the grey default
    // background.
    bool grey = (style & ES_READONLY) || !IsWindowEnabled(control);
    return grey ? Kind::Static : Kind::Edit;
  }
  if (cls == u"BUTTON") {
    DWORD type = style & BS_TYPEMASK;
    // Check boxes, radio buttons and group boxes also ask as static controls.
    return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) ? Kind::Button : Kind::Static;
  }
  if (cls == u"LISTBOX" || cls == u"COMBOBOX") return Kind::List;
  return Kind::Static;
}

UINT MessageOf(Kind kind) {
  switch (kind) {
    case Kind::Edit: return WM_CTLCOLOREDIT;
    case Kind::Button: return WM_CTLCOLORBTN;
    case Kind::List: return WM_CTLCOLORLISTBOX;
    case Kind::Static: break;
  }
  return WM_CTLCOLORSTATIC;
}

}  // namespace

std::optional<ControlColors> ControlColorsOf(HWND control) {
  if (!IsWindow(control)) return std::nullopt;
  HDC dc = GetDC(control);
  if (!dc) return std::nullopt;
  Kind kind = KindOf(control);
  bool onWindow = kind == Kind::Edit || kind == Kind::List;
  // The control's font is selected before the parent is asked, so a handler that looks at the
  // device context finds it there.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
  // What the system's default answer would set; the parent changes what it wants.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(onWindow ? COLOR_WINDOW : COLOR_BTNFACE));
  HWND parent = GetParent(control);
  LRESULT brush = parent ? SendMessageW(parent, MessageOf(kind), reinterpret_cast<WPARAM>(dc),
                                        reinterpret_cast<LPARAM>(control))
                         : 0;
  ControlColors colors;
  colors.text = GetTextColor(dc);
  colors.background = GetBkColor(dc);
  colors.transparent = GetBkMode(dc) == TRANSPARENT;
  LOGBRUSH description{};
  // No brush from the parent means the system colour for this kind. A brush that is not solid has
  // no single colour, so `brush` then keeps its initial value.
  if (brush == 0) {
    colors.brush = GetSysColor(onWindow ? COLOR_WINDOW : COLOR_BTNFACE);
  } else if (GetObjectW(reinterpret_cast<HGDIOBJ>(brush), sizeof description, &description) &&
             description.lbStyle == BS_SOLID) {
    colors.brush = description.lbColor;
  }
  // The control's font must not stay selected in a device context that is given back.
  if (previousFont) SelectObject(dc, previousFont);
  ReleaseDC(control, dc);
  return colors;
}

}  // namespace kpl::ui
