// Device contexts: creation and release, selected objects, colours, device capabilities and text measuring.
#include "kpl/gfx/dc.h"

#include <algorithm>
#include <cstdint>

#include "gfx/state.h"
#include "gfx/textmodel.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/gfx/metrics.h"
#include "kpl/text/wcs.h"
#include "kpl/ui/window.h"

namespace {
using kpl::gfx::DcKind;
using kpl::gfx::DcRecord;
using kpl::gfx::LockedTables;

constexpr int kPixelsPerInch = 96;

// The description of the font selected into a context; false for an unknown context.
bool SelectedFont(HDC dc, LOGFONTW& font) {
  LockedTables tables;
  DcRecord* record = tables.FindDc(dc);
  if (!record) return false;
  auto* selected = tables.Find<kpl::gfx::FontObject>(record->font);
  font = selected ? selected->description : kpl::gfx::SystemFontDescription();
  return true;
}

// Swaps one field of a context, picked by a member pointer, under a single lock, so that no other
// holder of the tables can slip in between the read and the write. An unknown context yields the
// caller's failure value and changes nothing.
template <class Field, class Value>
Value Exchange(HDC dc, Field DcRecord::*field, Value value, Value failure) {
  LockedTables tables;
  DcRecord* record = tables.FindDc(dc);
  if (!record) return failure;
  Value previous = record->*field;
  record->*field = value;
  return previous;
}

// The reading half of Exchange, with the same failure convention.
template <class Field>
Field Read(HDC dc, Field DcRecord::*field, Field failure) {
  LockedTables tables;
  DcRecord* record = tables.FindDc(dc);
  return record ? record->*field : failure;
}

}  // namespace

extern "C" {

HDC GetDC(HWND window) {
  if (kpl::TakeFault("GetDC")) return nullptr;
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  LockedTables tables;
  // The kind stored here decides which call may end the context: ReleaseDC takes Screen and
  // Window, EndPaint takes Paint, DeleteDC takes Memory.
  return tables.AddDc(window ? DcKind::Window : DcKind::Screen, window);
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint || !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  // The update rectangle has to be read before ValidateRect clears it, or rcPaint would come out
  // empty.
  GetUpdateRect(window, &paint->rcPaint, FALSE);
  ValidateRect(window, nullptr);
  LockedTables tables;
  paint->hdc = tables.AddDc(DcKind::Paint, window);
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  LockedTables tables;
  DcRecord* record = tables.FindDc(paint->hdc);
  // The window argument is ignored; the context is found through the handle that BeginPaint left
  // in the structure, and a context of another kind is not removed.
  if (!record || record->kind != DcKind::Paint) return FALSE;
  tables.RemoveDc(paint->hdc);
  return TRUE;
}

int ReleaseDC(HWND, HDC dc) {
  LockedTables tables;
  DcRecord* record = tables.FindDc(dc);
  if (!record || (record->kind != DcKind::Screen && record->kind != DcKind::Window)) return 0;
  tables.RemoveDc(dc);
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  if (kpl::TakeFault("CreateCompatibleDC")) return nullptr;
  LockedTables tables;
  // Null is allowed. A given context is just checked, and nothing is copied from it into the new
  // one.
  if (dc && !tables.FindDc(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return tables.AddDc(DcKind::Memory, nullptr);
}

BOOL DeleteDC(HDC dc) {
  LockedTables tables;
  DcRecord* record = tables.FindDc(dc);
  if (!record || record->kind != DcKind::Memory) return FALSE;
  tables.RemoveDc(dc);
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  LockedTables tables;
  DcRecord* record = tables.FindDc(dc);
  kpl::gfx::GdiObject* selected = tables.FindObject(object);
  if (!record || !selected) return nullptr;
  // The object's runtime type picks the field to replace. A bitmap goes into a memory context
  // only; for other contexts, and for other object types, the call returns null with nothing
  // changed.
  HGDIOBJ DcRecord::*slot = nullptr;
  if (dynamic_cast<kpl::gfx::FontObject*>(selected))
    slot = &DcRecord::font;
  else if (dynamic_cast<kpl::gfx::BrushObject*>(selected))
    slot = &DcRecord::brush;
  else if (dynamic_cast<kpl::gfx::BitmapObject*>(selected) && record->kind == DcKind::Memory)
    slot = &DcRecord::bitmap;
  else
    return nullptr;
  HGDIOBJ previous = record->*slot;
  // The old object loses a selection before the new one gains it, so selecting the same object
  // again leaves its count as it was: 1, 0, 1. The lookup allows for a slot whose handle is not in
  // the tables.
  if (kpl::gfx::GdiObject* old = tables.FindObject(previous)) old->selections--;
  selected->selections++;
  record->*slot = object;
  // The caller can pass this handle back to SelectObject to restore the earlier state.
  return previous;
}

int GetDeviceCaps(HDC dc, int index) {
  {
    // The tables are held just for the check and are free again before GetSystemMetrics is called.
    // An unknown context gives 0, the same answer as an unknown index.
    LockedTables tables;
    if (!tables.FindDc(dc)) return 0;
  }
  switch (index) {
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return kPixelsPerInch;
    default: return 0;
  }
}

COLORREF SetTextColor(HDC dc, COLORREF color) { return Exchange(dc, &DcRecord::textColor, color, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return Read(dc, &DcRecord::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return Exchange(dc, &DcRecord::bkColor, color, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return Read(dc, &DcRecord::bkColor, CLR_INVALID); }

int SetBkMode(HDC dc, int mode) {
  // Both accepted modes are nonzero, so 0 can stand for failure here and in GetBkMode.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange(dc, &DcRecord::bkMode, mode, 0);
}

int GetBkMode(HDC dc) { return Read(dc, &DcRecord::bkMode, 0); }

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
  LOGFONTW font;
  if (!metrics || !SelectedFont(dc, font)) return FALSE;
  *metrics = kpl::gfx::TextMetricsOf(font);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  LOGFONTW font;
  // The cheap argument checks come first, and SelectedFont fills in the font as the last
  // condition. Null text passes when the count is 0.
  if (!size || count < 0 || (!text && count > 0) || !SelectedFont(dc, font)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int height = kpl::gfx::FontPixelHeight(font);
  // With a count of 0 the text is not touched, as it may be null; the height is still that of the
  // font.
  size->cx = count > 0 ? kpl::gfx::TextWidth(height, std::u16string_view(text, static_cast<size_t>(count))) : 0;
  size->cy = height;
  return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  LOGFONTW font;
  // Null text is refused for a negative count as well, because the length would then have to be
  // measured from the string.
  if (!rect || (!text && count != 0) || !SelectedFont(dc, font)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = count < 0 ? wcslen(text) : static_cast<size_t>(count);
  int height = kpl::gfx::FontPixelHeight(font);
  // The subtraction is done in 64 bits because the edges can lie further apart than an int can
  // hold. An inverted rectangle counts as width 0: left 50 and right 10 give -40, clamped to 0.
  int64_t width = static_cast<int64_t>(rect->right) - rect->left;
  int maxWidth = static_cast<int>(std::clamp<int64_t>(width, 0, INT32_MAX));
  kpl::gfx::TextBlock block =
      kpl::gfx::LayoutText(height, std::u16string_view(text ? text : u"", length), maxWidth, format);
  // Three lines of a 16 pixel font give 48. That is the return value whether or not DT_CALCRECT is
  // set.
  int64_t textHeight = static_cast<int64_t>(block.lines) * height;
  int result = static_cast<int>(std::min<int64_t>(textHeight, INT32_MAX));
  if (format & DT_CALCRECT) {
    // Left and top stay put while right and bottom move to fit the text. The sums are capped so
    // that a rectangle near the coordinate limit does not wrap round.
    rect->right = static_cast<LONG>(std::min<int64_t>(static_cast<int64_t>(rect->left) + block.width, INT32_MAX));
    rect->bottom = static_cast<LONG>(std::min<int64_t>(static_cast<int64_t>(rect->top) + textHeight, INT32_MAX));
  }
  return result;
}

}  // extern "C"
