// Bitmaps: handles of pictures (size and colour depth; the pixels are not kept) made from bitmap resources or
// of a given size, and the class-library wrapper CBitmap.
//
// A bitmap loaded from a resource remembers its resource name, so that image lists, the window dump and the
// draw journal can say which picture is meant ("7003", "\"IDB_ELIPSIS_PRESSED\"").
#pragma once
#include <string>

#include "kpl/base/types.h"
#include "kpl/gfx/gdi.h"
#include "kpl/ui/geometry.h"

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

extern "C" {
// The bitmap resource `name` of `instance` (a MAKEINTRESOURCE id or a name). Null with
// ERROR_RESOURCE_NAME_NOT_FOUND when there is none, ERROR_INVALID_DATA when its bytes are no bitmap; a test
// can make it fail (failNext("LoadBitmapW", ...)).
KPL_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// A bitmap of that size and depth (the pixels given are not kept). Null with ERROR_INVALID_PARAMETER for a
// negative size or a side above 16384.
KPL_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
KPL_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
}

#define LoadBitmap LoadBitmapW

namespace kpl::gfx {
// What a bitmap shows, for image lists, dumps and the draw journal: its resource name ("7003",
// "\"IDB_X\""), "WxH" for a bitmap made by size; empty for no bitmap.
KPL_API std::u16string BitmapSource(HBITMAP bitmap);
// The size of a bitmap; false for no bitmap.
KPL_API bool BitmapSize(HBITMAP bitmap, SIZE& size);
}  // namespace kpl::gfx
