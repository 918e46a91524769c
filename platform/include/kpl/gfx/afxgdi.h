// The class-library wrappers of drawing objects and device contexts: CGdiObject, CFont, CBrush, CDC (CBitmap
// is in kpl/gfx/afximage.h).
//
// A wrapper that made or attached its object deletes it when it is destroyed. FromHandle answers a temporary
// wrapper of a handle, owned by the calling thread: the same wrapper for the same handle until the handle is
// deleted and the thread's queue goes idle, the thread ends, or it calls kpl::gfx::FreeTemporaryObjects(); a
// temporary wrapper never deletes its handle.
#pragma once
#include "kpl/gfx/dc.h"
#include "kpl/gfx/gdi.h"
#include "kpl/ui/geometry.h"
#include "kpl/text/cstring.h"
#include "kpl/ui/object.h"
#include "kpl/ui/wnd.h"

class CBitmap;  // kpl/gfx/afximage.h

class KPL_API CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)

 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // Takes ownership of an object; FALSE when `object` is null or the wrapper holds one already.
  BOOL Attach(HGDIOBJ object);
  // Gives up the object without deleting it.
  HGDIOBJ Detach();
  // Deletes the object held; FALSE when there is none or it cannot be deleted now.
  BOOL DeleteObject();
  int GetObject(int size, LPVOID buffer) const;
  static CGdiObject* FromHandle(HGDIOBJ object);

  HGDIOBJ m_hObject = nullptr;
};

class KPL_API CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT font);
  // Each creator answers FALSE, leaving the wrapper empty, when the wrapper holds an object already or the
  // font cannot be made.
  BOOL CreateFontIndirect(const LOGFONTW* description);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCWSTR faceName);
  // The description of the font; 0 when the wrapper holds none.
  int GetLogFont(LOGFONTW* description) const;
};

class KPL_API CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  // A solid brush; an empty wrapper when it cannot be made.
  explicit CBrush(COLORREF color);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH brush);
  BOOL CreateSolidBrush(COLORREF color);
};

class KPL_API CDC : public CObject {
  DECLARE_DYNAMIC(CDC)

 public:
  CDC() = default;
  // Deletes a context made by CreateCompatibleDC (the one it holds).
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC* FromHandle(HDC dc);
  BOOL Attach(HDC dc);
  HDC Detach();
  // A memory context like `like` (the screen when null).
  BOOL CreateCompatibleDC(CDC* like);
  BOOL DeleteDC();

  // The previously selected object as a temporary wrapper (null on failure).
  CFont* SelectObject(CFont* font);
  CBrush* SelectObject(CBrush* brush);
  CBitmap* SelectObject(CBitmap* bitmap);  // into a memory context
  CGdiObject* SelectStockObject(int index);
  int GetDeviceCaps(int index) const;

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  int SetBkMode(int mode);
  int GetBkMode() const;

  BOOL GetTextMetrics(LPTEXTMETRICW metrics) const;
  CSize GetTextExtent(LPCWSTR text, int count) const;
  CSize GetTextExtent(const CString& text) const;
  int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format);
  int DrawText(const CString& text, LPRECT rect, UINT format);
  // Drawing, recorded in the draw journal (kpl/gfx/draw.h).
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
  void FillRect(LPCRECT rect, CBrush* brush);
  int SetStretchBltMode(int mode);
  // The part of the bitmap selected into `source` (a memory context), stretched, `transparent` left out.
  BOOL TransparentBlt(int xDest, int yDest, int destWidth, int destHeight, CDC* source, int xSrc, int ySrc,
                      int srcWidth, int srcHeight, UINT transparent);
  // A bitmap at `point` in its state (DSS_NORMAL, DSS_DISABLED, DSS_MONO with `brush`, ...); a zero width
  // or height stands for the bitmap's own (DrawStateW with DST_BITMAP).
  BOOL DrawState(CPoint point, CSize size, HBITMAP bitmap, UINT flags, HBRUSH brush = nullptr);
  BOOL DrawState(CPoint point, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush = nullptr);

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;

 protected:
  bool ownsMemoryDc_ = false;
};

// A device context of a window's client area (the screen for null) for the life of the object.
class KPL_API CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)

 public:
  // An empty object (GetSafeHdc() null) when no context can be had.
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

// The painting of a window (BeginPaint / EndPaint) for the life of the object, in a WM_PAINT handler.
class KPL_API CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)

 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;

  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

namespace kpl::gfx {
// Deletes the calling thread's temporary wrappers (FromHandle answers new ones afterwards).
KPL_API void FreeTemporaryObjects();
}  // namespace kpl::gfx
