// System metrics, system colours and their brushes, non-client metrics and dialog base units.
#include "kpl/gfx/metrics.h"

#include <cstring>
#include <iterator>

#include "gfx/state.h"
#include "gfx/textmodel.h"
#include "kpl/base/errors.h"
#include "kpl/text/wcs.h"
#include "kpl/ui/dialog.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/window.h"

namespace {

// The light colour scheme, by COLOR_ index; index 25 has no colour.
constexpr COLORREF kSysColors[] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(0, 120, 215),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    0,                   // (none)
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),    // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};
constexpr int kNoColorIndex = 25;

// Index 25 is refused along with negative and too large indexes, so its placeholder 0 is not
// handed out as if it were black. Callers must ask here before indexing kSysColors.
bool KnownColorIndex(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kSysColors)) && index != kNoColorIndex;
}

// The height is negative in the LOGFONT convention for character height; the text model in this
// directory uses only its magnitude, 12 pixels. _TRUNCATE would cut a longer face name to fit
// lfFaceName instead of failing.
LOGFONTW SegoeUi(LONG weight) {
  LOGFONTW font{};
  font.lfHeight = -12;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  wcsncpy_s(font.lfFaceName, u"Segoe UI", _TRUNCATE);
  return font;
}

constexpr int kScrollBar = 17;
constexpr int kIcon = 32;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

}  // namespace

extern "C" {

// A metric without a case answers 0 and sets no last error, so a caller can't tell an unsupported
// index from a metric that is really 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return kScrollBar;
    case SM_CXICON:
    case SM_CYICON: return kIcon;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID value, UINT) {
  constexpr UINT kFullSize = sizeof(NONCLIENTMETRICSW);
  // The shorter accepted structure ends just before iPaddedBorderWidth, the field that callers
  // built for older systems do not have.
  constexpr UINT kShortSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
  auto* metrics = static_cast<NONCLIENTMETRICSW*>(value);
  // cbSize is read from the caller's buffer, so the null test must come first. param may be 0 or
  // must repeat cbSize; other values are refused and the buffer stays untouched.
  if (action != SPI_GETNONCLIENTMETRICS || !metrics ||
      (metrics->cbSize != kFullSize && metrics->cbSize != kShortSize) || (param != 0 && param != metrics->cbSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The answer is built at full size and only cbSize bytes are copied at the end. A caller with
  // the short structure gets everything but iPaddedBorderWidth, and nothing is written past its
  // buffer.
  NONCLIENTMETRICSW answer{};
  // The copy overwrites the caller's cbSize too, so it has to carry the same value back.
  answer.cbSize = metrics->cbSize;
  answer.iBorderWidth = 1;
  answer.iScrollWidth = kScrollBar;
  answer.iScrollHeight = kScrollBar;
  answer.iCaptionWidth = 22;
  answer.iCaptionHeight = 22;
  answer.lfCaptionFont = SegoeUi(FW_BOLD);
  answer.iSmCaptionWidth = 22;
  answer.iSmCaptionHeight = 22;
  answer.lfSmCaptionFont = SegoeUi(FW_NORMAL);
  answer.iMenuWidth = 19;
  answer.iMenuHeight = 19;
  answer.lfMenuFont = SegoeUi(FW_NORMAL);
  answer.lfStatusFont = SegoeUi(FW_NORMAL);
  answer.lfMessageFont = SegoeUi(FW_NORMAL);
  answer.iPaddedBorderWidth = 4;
  std::memcpy(metrics, &answer, metrics->cbSize);
  return TRUE;
}

// An unknown index gives 0, which is also black; GetSysColorBrush tells the two apart by returning
// null.
DWORD GetSysColor(int index) { return KnownColorIndex(index) ? kSysColors[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  if (!KnownColorIndex(index)) return nullptr;
  // One lock covers the lookup, the creation and the entry in sysBrushes, so two threads asking
  // for the same colour can't each create a brush.
  kpl::gfx::LockedTables tables;
  auto it = tables->sysBrushes.find(index);
  if (it != tables->sysBrushes.end()) return static_cast<HBRUSH>(it->second);
  auto brush = std::make_shared<kpl::gfx::BrushObject>();
  brush->description = LOGBRUSH{BS_SOLID, kSysColors[index], 0};
  // The stock flag makes DeleteObject report success without removing the brush, so the handle
  // kept in sysBrushes stays valid when a caller deletes it.
  brush->stock = true;
  HGDIOBJ handle = tables.AddObject(std::move(brush));
  tables->sysBrushes.emplace(index, handle);
  return static_cast<HBRUSH>(handle);
}

// The low word is the average character width and the high word the height. The system font is 16
// pixels high, which gives 8 by 16, packed as 0x00100008.
LONG GetDialogBaseUnits() {
  SIZE units = kpl::gfx::DialogBaseUnits(nullptr);
  return MAKELONG(units.cx, units.cy);
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  // A null rectangle and a dead window fail with the same error code, and the rectangle is not
  // changed.
  if (!rect || !IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The font is asked for before any table lock is taken, because the window's handler may itself
  // call drawing functions that need that lock, and it is not recursive.
  auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  kpl::gfx::DialogUnitsToPixels(*rect, kpl::gfx::DialogBaseUnits(font));
  return TRUE;
}

}  // extern "C"

// The leading :: selects the global function; without it the name would find this member. The
// result is dropped, so on failure the rectangle just keeps its dialog units.
void CDialog::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

namespace kpl::gfx {

SIZE DialogBaseUnits(HFONT font) {
  // The system font is the fallback when the handle names no font in the tables, such as a deleted
  // one.
  LOGFONTW description = SystemFontDescription();
  {
    // The description is copied out within this scope, since the font object may be deleted as
    // soon as the lock is released.
    LockedTables tables;
    if (auto* known = tables.Find<FontObject>(font)) description = known->description;
  }
  TEXTMETRICW metrics = TextMetricsOf(description);
  return SIZE{metrics.tmAveCharWidth, metrics.tmHeight};
}

// Horizontal units are quarters of the base width and vertical units eighths of the base height.
// MulDiv rounds to nearest instead of cutting off: with a base width of 6, a left of 7 is 42 / 4 =
// 10.5 and becomes 11.
void DialogUnitsToPixels(RECT& rect, SIZE baseUnits) {
  rect.left = MulDiv(rect.left, baseUnits.cx, 4);
  rect.right = MulDiv(rect.right, baseUnits.cx, 4);
  rect.top = MulDiv(rect.top, baseUnits.cy, 8);
  rect.bottom = MulDiv(rect.bottom, baseUnits.cy, 8);
}

}  // namespace kpl::gfx
