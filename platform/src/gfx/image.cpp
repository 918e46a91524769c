// CBitmap and CImage: picture objects over bitmap handles; drawing goes to the draw journal.
#include <vector>

#include "gfx/drawjournal.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/kernel.h"
#include "kpl/fs/files.h"
#include "kpl/res/resource.h"
#include "kpl/gfx/afximage.h"
#include "kpl/gfx/imageheader.h"
#include "kpl/ui/module_state.h"

KPL_IMPLEMENT_RUNTIMECLASS(CBitmap, CGdiObject, nullptr)

namespace {

// The first bytes of a file (enough for any image header); nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadFileStart(LPCWSTR fileName) {
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> bytes(kpl::gfx::kImageHeaderBytes);
  DWORD read = 0;
  const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  // Closed before the result is tested, so a failed read does not leak the handle.
  CloseHandle(file);
  if (!ok) return std::nullopt;
  // A short file fills less than the buffer. Cutting it to the bytes read lets ReadImageHeader's
  // length checks notice a truncated header.
  bytes.resize(read);
  return bytes;
}

}  // namespace

// --- CBitmap -------------------------------------------------------------------------------------------

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }

BOOL CBitmap::LoadBitmap(LPCWSTR name) {
  // An object that already holds a handle refuses a new one, as replacing it would lose track of
  // the first. The two create calls below keep the same rule.
  if (m_hObject) return FALSE;
  return Attach(::LoadBitmapW(AfxGetResourceHandle(), name));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (m_hObject) return FALSE;
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  if (m_hObject || !dc) return FALSE;
  return Attach(::CreateCompatibleBitmap(dc->GetSafeHdc(), width, height));
}

int CBitmap::GetBitmap(BITMAP* description) const {
  return m_hObject ? ::GetObjectW(m_hObject, sizeof(BITMAP), description) : 0;
}

// --- CImage --------------------------------------------------------------------------------------------

HRESULT CImage::Load(LPCWSTR fileName) {
  // An injected fault returns its own code before anything is read, so the current picture stays.
  if (auto fault = kpl::TakeFault("CImage::Load")) return fault->hr;
  if (!fileName) return E_POINTER;
  auto bytes = ReadFileStart(fileName);
  // This text survives only when no bytes were read; otherwise ReadImageHeader replaces it with
  // its own reason on failure. Either way it ends up in the journal line after the file name.
  std::string error = "the file cannot be read";
  auto header = bytes ? kpl::gfx::ReadImageHeader(bytes->data(), bytes->size(), &error) : std::nullopt;
  if (!header) {
    kpl::Journal("gfx", "CImage::Load", std::u16string(fileName) + u": " + std::u16string(error.begin(), error.end()));
    return E_FAIL;
  }
  // Only the size and depth from the header go into the bitmap; the pixels of the file are not
  // decoded.
  HBITMAP bitmap = ::CreateBitmap(header->width, header->height, 1, static_cast<UINT>(header->bitsPerPixel), nullptr);
  if (!bitmap) return E_OUTOFMEMORY;
  // The old picture is dropped after the last failure return, so a failed load leaves it usable.
  // Destroy also clears the size and path, so the new values must be set after it.
  Destroy();
  m_hBitmap = bitmap;
  width_ = header->width;
  height_ = header->height;
  bitsPerPixel_ = header->bitsPerPixel;
  // The draw records of this class name the picture by this path, while the bitmap object itself
  // carries just its size as source text.
  path_ = fileName;
  return S_OK;
}

// The handle is reset after deletion, so a second call does nothing more. The transparent colour
// is not touched and carries over to the next picture loaded.
void CImage::Destroy() {
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
  m_hBitmap = nullptr;
  width_ = height_ = bitsPerPixel_ = 0;
  path_.clear();
}

// A value of -1 means no transparent colour, which is what Draw tests for.
LONG CImage::SetTransparentColor(LONG color) {
  LONG previous = transparent_;
  transparent_ = color;
  return previous;
}

// The other Draw overloads end here. The record is built directly, with no memory context to
// select the bitmap into, so the path is stored as the picture by hand.
BOOL CImage::Draw(HDC dc, int xDest, int yDest, int widthDest, int heightDest, int xSrc, int ySrc, int widthSrc,
                  int heightSrc) const {
  if (IsNull()) return FALSE;
  kpl::test::DrawRecord record;
  // The transparent colour decides which call the record appears as, and further down whether it
  // carries that colour or a SRCCOPY rop.
  record.operation = transparent_ != -1 ? "TransparentBlt" : "StretchBlt";
  record.dest = RECT{xDest, yDest, xDest + widthDest, yDest + heightDest};
  record.source = RECT{xSrc, ySrc, xSrc + widthSrc, ySrc + heightSrc};
  record.picture = path_;
  if (transparent_ != -1)
    record.transparent = static_cast<COLORREF>(transparent_);
  else
    record.rop = SRCCOPY;
  return kpl::gfx::RecordDraw(dc, std::move(record));
}

// Edges become sizes here, and the full overload adds them back to the position.
BOOL CImage::Draw(HDC dc, const RECT& dest, const RECT& source) const {
  return Draw(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.left, source.top,
              source.right - source.left, source.bottom - source.top);
}

// The whole picture is the source, scaled to the destination.
BOOL CImage::Draw(HDC dc, const RECT& dest) const { return Draw(dc, dest, RECT{0, 0, width_, height_}); }

// Source and destination both have the picture's own size, so nothing is scaled.
BOOL CImage::Draw(HDC dc, int x, int y) const { return Draw(dc, x, y, width_, height_, 0, 0, width_, height_); }

BOOL CImage::BitBlt(HDC dc, int x, int y, DWORD rop) const { return BitBlt(dc, x, y, width_, height_, 0, 0, rop); }

// One width and height serve both rectangles. Unlike Draw, this call pays no attention to the
// transparent colour and records the caller's rop.
BOOL CImage::BitBlt(HDC dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc, DWORD rop) const {
  if (IsNull()) return FALSE;
  kpl::test::DrawRecord record;
  record.operation = "BitBlt";
  record.dest = RECT{xDest, yDest, xDest + width, yDest + height};
  record.source = RECT{xSrc, ySrc, xSrc + width, ySrc + height};
  record.picture = path_;
  record.rop = rop;
  return kpl::gfx::RecordDraw(dc, std::move(record));
}

BOOL CImage::StretchBlt(HDC dc, const RECT& dest, DWORD rop) const {
  return StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, rop);
}

BOOL CImage::StretchBlt(HDC dc, int xDest, int yDest, int widthDest, int heightDest, DWORD rop) const {
  if (IsNull()) return FALSE;
  kpl::test::DrawRecord record;
  record.operation = "StretchBlt";
  record.dest = RECT{xDest, yDest, xDest + widthDest, yDest + heightDest};
  // The source is the whole picture; this class has no StretchBlt overload here that takes part of
  // it.
  record.source = RECT{0, 0, width_, height_};
  record.picture = path_;
  record.rop = rop;
  return kpl::gfx::RecordDraw(dc, std::move(record));
}

// --- CDC drawing -----------------------------------------------------------------------------------------

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }

// A null brush is passed on as a null handle, for which the global FillRect records nothing. The
// result is dropped, so the caller does not learn of it.
void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->GetSafeHandle()) : nullptr);
}

int CDC::SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
