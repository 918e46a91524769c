// Fonts, brushes and stock objects.
#include <algorithm>
#include <cstring>

#include "gfx/state.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/gfx/bitmap.h"

namespace {

// Heights beyond this are refused rather than carried into the metrics.
constexpr LONG kMaxFontHeight = 16384;

// Copies at most 31 characters of a face name and terminates it.
void CopyFaceName(WCHAR (&destination)[LF_FACESIZE], const WCHAR* source, size_t sourceCapacity) {
  size_t n = 0;
  // The capacity is tested before the character is read, so a source array that is full and has no
  // terminator is not read past its end.
  while (n < LF_FACESIZE - 1 && n < sourceCapacity && source[n] != 0) {
    destination[n] = source[n];
    ++n;
  }
  // Clearing the whole remainder terminates the name and also removes whatever followed it in a
  // destination that was filled by a structure copy.
  std::fill(destination + n, destination + LF_FACESIZE, WCHAR{0});
}

}  // namespace

extern "C" {

HFONT CreateFontIndirectW(const LOGFONTW* description) {
  if (kpl::TakeFault("CreateFontIndirectW")) return nullptr;
  // The bound keeps later arithmetic within int: the text model negates negative heights and
  // multiplies them by weights up to 11, at most 16384 * 11 = 180224.
  if (!description || description->lfHeight > kMaxFontHeight || description->lfHeight < -kMaxFontHeight) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_shared<kpl::gfx::FontObject>();
  font->description = *description;
  // The structure copy above may have brought along a face name without a terminator, so the name
  // is copied again in bounded form.
  CopyFaceName(font->description.lfFaceName, description->lfFaceName, LF_FACESIZE);
  // The lock is taken only now, when the font is complete, so other threads wait just for the
  // insertion.
  kpl::gfx::LockedTables tables;
  return static_cast<HFONT>(tables.AddObject(std::move(font)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW description{};
  description.lfHeight = height;
  description.lfWidth = width;
  description.lfEscapement = escapement;
  description.lfOrientation = orientation;
  description.lfWeight = weight;
  // The casts keep the low 8 bits, so a flag passed as 256 would arrive as 0.
  description.lfItalic = static_cast<BYTE>(italic);
  description.lfUnderline = static_cast<BYTE>(underline);
  description.lfStrikeOut = static_cast<BYTE>(strikeOut);
  description.lfCharSet = static_cast<BYTE>(charSet);
  description.lfOutPrecision = static_cast<BYTE>(outPrecision);
  description.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  description.lfQuality = static_cast<BYTE>(quality);
  description.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // The length of the caller's string is unknown, so SIZE_MAX leaves the terminator or the 31
  // character limit to end the copy. A null name leaves the face name empty. The height is checked
  // in CreateFontIndirectW.
  if (faceName) CopyFaceName(description.lfFaceName, faceName, SIZE_MAX);
  return CreateFontIndirectW(&description);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto brush = std::make_shared<kpl::gfx::BrushObject>();
  // The mask drops the high byte, so only red, green and blue are kept: 0x02FF8000 is stored as
  // 0x00FF8000.
  brush->description = LOGBRUSH{BS_SOLID, color & 0x00FFFFFF, 0};
  kpl::gfx::LockedTables tables;
  return static_cast<HBRUSH>(tables.AddObject(std::move(brush)));
}

HGDIOBJ GetStockObject(int index) {
  kpl::gfx::LockedTables tables;
  return tables.Stock(index);
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  kpl::gfx::LockedTables tables;
  // For fonts and brushes this points into the object in the tables, so the copy at the end has to
  // happen while the lock is still held.
  const void* description = nullptr;
  // Declared out here because description may point to it after the bitmap branch has ended.
  BITMAP picture{};
  int full = 0;
  if (auto* font = tables.Find<kpl::gfx::FontObject>(object)) {
    description = &font->description;
    full = static_cast<int>(sizeof(LOGFONTW));
  } else if (auto* brush = tables.Find<kpl::gfx::BrushObject>(object)) {
    description = &brush->description;
    full = static_cast<int>(sizeof(LOGBRUSH));
  } else if (auto* bitmap = tables.Find<kpl::gfx::BitmapObject>(object)) {
    // The bytes per row are rounded up to whole 16-bit words: 5 pixels of 24 bits are 120 bits,
    // (120 + 15) / 16 = 8 words, 16 bytes. The bits pointer is null because no pixels are kept.
    picture = BITMAP{0, bitmap->width, bitmap->height, ((bitmap->width * bitmap->bitCount + 15) / 16) * 2, 1,
                     bitmap->bitCount, nullptr};
    description = &picture;
    full = static_cast<int>(sizeof(BITMAP));
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null buffer asks for the size needed, whatever size was passed.
  if (!buffer) return full;
  // A buffer that is too small gets the leading part, and a negative size copies nothing and
  // returns 0.
  int copied = std::clamp(size, 0, full);
  std::memcpy(buffer, description, static_cast<size_t>(copied));
  return copied;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::shared_ptr<kpl::gfx::GdiObject> dropped;  // released after the lock
  kpl::gfx::LockedTables tables;
  auto it = tables->objects.find(kpl::IdFromHandle(object));
  if (it == tables->objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object or a system colour brush succeeds but does nothing, so cached handles
  // to it stay good.
  if (it->second->stock) return TRUE;
  // An object still selected into a context is refused, because the context's record refers to it
  // by handle. No last error is set.
  if (it->second->selections > 0) return FALSE;
  dropped = std::move(it->second);
  tables->objects.erase(it);
  return TRUE;
}

}  // extern "C"
