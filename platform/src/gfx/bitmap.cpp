// Bitmaps: made from bitmap resources (size and depth read from the resource) or of a given size.
#include "kpl/gfx/bitmap.h"

#include <string>

#include "gfx/state.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/res/bundle.h"
#include "kpl/res/resource.h"

namespace {

// The object is filled in before LockedTables is constructed, so the tables are held just for the
// insertion. The source text is what SelectedPicture and BitmapSource later hand to the draw
// journal.
HBITMAP AddBitmap(LONG width, LONG height, WORD bitCount, std::u16string source) {
  auto bitmap = std::make_shared<kpl::gfx::BitmapObject>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitCount = bitCount;
  bitmap->source = std::move(source);
  kpl::gfx::LockedTables tables;
  return static_cast<HBITMAP>(tables.AddObject(std::move(bitmap)));
}

// Each byte becomes one UTF-16 unit with no decoding, which suits ASCII text such as "16x16".
std::u16string Widen(const std::string& narrow) { return std::u16string(narrow.begin(), narrow.end()); }

}  // namespace

extern "C" {

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (kpl::TakeFault("LoadBitmapW")) return nullptr;
  const auto resourceName = kpl::res::ResName::FromPointer(name);
  if (!resourceName) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Set before the load, so a failure has this code unless the loader sets another; success clears
  // it below.
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  auto dib = kpl::res::LoadBitmapBits(instance, name);
  if (!dib) return nullptr;
  SetLastError(0);
  return AddBitmap(dib->width, dib->height, dib->bitCount, Widen(resourceName->Describe()));
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void*) {
  // Zero sides are accepted, and a side equal to kMaxImageSide still passes.
  if (width < 0 || height < 0 || width > kpl::res::kMaxImageSide || height > kpl::res::kMaxImageSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No pixels are kept. The size doubles as the source text, so a 16 by 16 bitmap appears in the
  // journal as "16x16".
  return AddBitmap(width, height, static_cast<WORD>(bitsPerPixel),
                   Widen(std::to_string(width) + "x" + std::to_string(height)));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  {
    // The inner block gives the tables back before CreateBitmap, whose AddBitmap locks them again.
    // The context is checked for existence alone; the depth is fixed at 32.
    kpl::gfx::LockedTables tables;
    if (!tables.FindDc(dc)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  return CreateBitmap(width, height, 1, 32, nullptr);
}

}  // extern "C"

namespace kpl::gfx {

std::u16string BitmapSource(HBITMAP bitmap) {
  LockedTables tables;
  auto* object = tables.Find<BitmapObject>(bitmap);
  return object ? object->source : std::u16string();
}

// On false the caller's size is left as it was. DrawStateW uses that result to reject a handle
// that is not a bitmap.
bool BitmapSize(HBITMAP bitmap, SIZE& size) {
  LockedTables tables;
  auto* object = tables.Find<BitmapObject>(bitmap);
  if (!object) return false;
  size = SIZE{object->width, object->height};
  return true;
}

}  // namespace kpl::gfx
