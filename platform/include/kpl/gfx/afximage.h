// The class-library picture objects: CBitmap (a bitmap resource or a bitmap of a size) and the ATL CImage
// (a GIF or BMP file: its size is read from the file's header, nothing is decoded; drawing goes to the draw
// journal, kpl/test/draw.h).
#pragma once
#include <string>

#include "kpl/gfx/afxgdi.h"
#include "kpl/gfx/bitmap.h"
#include "kpl/gfx/draw.h"

class KPL_API CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  // A temporary wrapper (kpl/gfx/afxgdi.h), null for no bitmap.
  static CBitmap* FromHandle(HBITMAP bitmap);
  // From the current resource module (AfxGetResourceHandle). Each creator answers FALSE, leaving the wrapper
  // empty, when the wrapper holds an object already or the bitmap cannot be made.
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(LPCWSTR name);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetBitmap(BITMAP* description) const;
};

class KPL_API CImage {
 public:
  CImage() = default;
  ~CImage() { Destroy(); }
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // S_OK, or E_FAIL (the picture stays empty) for a file that cannot be read or is no GIF or BMP; a test can
  // make it fail (failNext("CImage::Load", ...)). A picture held before is kept when loading fails.
  HRESULT Load(LPCWSTR fileName);
  BOOL IsNull() const { return m_hBitmap == nullptr; }
  void Destroy();
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBPP() const { return bitsPerPixel_; }
  operator HBITMAP() const { return m_hBitmap; }

  // The colour drawn transparent by Draw (-1: none); answers the previous one.
  LONG SetTransparentColor(LONG color);
  LONG GetTransparentColor() const { return transparent_; }

  // Draws (part of) the picture into a rectangle, stretched with the context's stretch mode; with a
  // transparent colour as TransparentBlt, else as StretchBlt. FALSE for an empty picture or unknown context.
  BOOL Draw(HDC dc, int xDest, int yDest, int widthDest, int heightDest, int xSrc, int ySrc, int widthSrc,
            int heightSrc) const;
  BOOL Draw(HDC dc, const RECT& dest, const RECT& source) const;
  BOOL Draw(HDC dc, const RECT& dest) const;
  BOOL Draw(HDC dc, int x, int y) const;
  BOOL Draw(HDC dc, const POINT& point) const { return Draw(dc, point.x, point.y); }
  // Copies the picture unscaled.
  BOOL BitBlt(HDC dc, int x, int y, DWORD rop = SRCCOPY) const;
  BOOL BitBlt(HDC dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc, DWORD rop = SRCCOPY) const;
  BOOL StretchBlt(HDC dc, const RECT& dest, DWORD rop = SRCCOPY) const;
  BOOL StretchBlt(HDC dc, int xDest, int yDest, int widthDest, int heightDest, DWORD rop = SRCCOPY) const;

  // The file the picture came from.
  const std::u16string& Path() const { return path_; }

 private:
  HBITMAP m_hBitmap = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 0;
  LONG transparent_ = -1;
  std::u16string path_;
};
