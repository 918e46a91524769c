// CGdiObject, CFont, CBrush and CDC, and the per-thread temporary wrappers of FromHandle.
#include "kpl/gfx/afxgdi.h"
#include "kpl/gfx/afximage.h"

#include <map>
#include <memory>
#include <utility>

#include "ui/queue.h"

KPL_IMPLEMENT_RUNTIMECLASS(CGdiObject, CObject, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CFont, CGdiObject, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CBrush, CGdiObject, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CDC, CObject, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CClientDC, CDC, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CPaintDC, CDC, nullptr)

namespace {

// Temporary wrappers by class and handle. They are emptied before deletion, so they never delete the handle.
class TemporaryWrappers {
 public:
  // Runs at thread end for the thread's own set; without the Clear, the CGdiObject destructors
  // would delete handles that belong to others.
  ~TemporaryWrappers() { Clear(); }

  // Asking again with the same class and handle answers the same wrapper until it is pruned or
  // cleared. The map owns it, so callers must not delete it.
  template <class Wrapper, class Handle>
  Wrapper* Get(Handle handle) {
    if (!handle) return nullptr;
    // The class is part of the key, so one handle can have both a CGdiObject and a CFont wrapper,
    // and the static_cast below meets the type it was stored with.
    Key key{Wrapper::GetThisClass(), reinterpret_cast<uintptr_t>(handle)};
    auto it = wrappers_.find(key);
    if (it != wrappers_.end()) return static_cast<Wrapper*>(it->second.get());
    auto wrapper = std::make_unique<Wrapper>();
    wrapper->Attach(handle);
    Wrapper* answer = wrapper.get();
    wrappers_.emplace(key, std::move(wrapper));
    return answer;
  }

  // Drops the wrappers of objects and contexts that no longer exist (they can serve nobody).
  void PruneDead() {
    for (auto it = wrappers_.begin(); it != wrappers_.end();) {
      bool dead = false;
      if (auto* object = dynamic_cast<CGdiObject*>(it->second.get())) {
        // Without a buffer GetObjectW answers the size it would need, so 0 means that the handle
        // names no object any more.
        dead = ::GetObjectW(object->m_hObject, 0, nullptr) == 0;
        // The handle is taken out before the erase, since the wrapper's destructor would otherwise
        // try to delete it.
        if (dead) object->Detach();
      } else if (auto* dc = dynamic_cast<CDC*>(it->second.get())) {
        // A live context reports a nonzero resolution, so 0 marks one that is gone.
        dead = ::GetDeviceCaps(dc->m_hDC, LOGPIXELSY) == 0;
        if (dead) dc->Detach();
      }
      // erase returns the following element, which keeps the iterator valid while entries are
      // removed.
      it = dead ? wrappers_.erase(it) : std::next(it);
    }
  }

  void Clear() {
    for (auto& [key, wrapper] : wrappers_) {
      if (auto* object = dynamic_cast<CGdiObject*>(wrapper.get())) object->Detach();
      if (auto* dc = dynamic_cast<CDC*>(wrapper.get())) dc->Detach();
    }
    wrappers_.clear();
  }

 private:
  using Key = std::pair<const CRuntimeClass*, uintptr_t>;
  std::map<Key, std::unique_ptr<CObject>> wrappers_;
};

TemporaryWrappers& Temporaries() {
  // One set per thread needs no lock, but a wrapper from FromHandle must not outlive the thread
  // that asked for it.
  thread_local TemporaryWrappers wrappers;
  return wrappers;
}

}  // namespace

namespace kpl::gfx {
// Ends every wrapper of the calling thread, including those of live objects, so pointers obtained
// from FromHandle before this call are invalid after it.
void FreeTemporaryObjects() { Temporaries().Clear(); }
}  // namespace kpl::gfx

namespace {
// When a thread's queue goes idle, the wrappers of deleted objects go (the others stay until the thread ends:
// a caller may still hold one across a nested message loop).
void PruneTemporaries() { Temporaries().PruneDead(); }
// The comma expression turns the registration into an initializer, so the hook is added during
// static initialization without an explicit call.
const bool kIdleHookAdded = (kpl::ui::AddIdleHook(&PruneTemporaries), true);
}  // namespace

// --- CGdiObject ----------------------------------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

// A second handle is refused so that the first is not lost; the refused one stays the caller's to
// delete.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object || m_hObject) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // When the system refuses the deletion, the wrapper keeps the handle and the call can be
  // repeated.
  if (!::DeleteObject(m_hObject)) return FALSE;
  m_hObject = nullptr;
  return TRUE;
}

int CGdiObject::GetObject(int size, LPVOID buffer) const { return m_hObject ? ::GetObjectW(m_hObject, size, buffer) : 0; }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return Temporaries().Get<CGdiObject>(object); }

// --- CFont ---------------------------------------------------------------------------------------------

CFont* CFont::FromHandle(HFONT font) { return Temporaries().Get<CFont>(font); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* description) {
  // Checked before creating: Attach would refuse the new font and nobody would be left to delete
  // it. If the creation itself fails, Attach turns the null handle into FALSE.
  if (m_hObject) return FALSE;
  return Attach(::CreateFontIndirectW(description));
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCWSTR faceName) {
  if (m_hObject) return FALSE;
  return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

int CFont::GetLogFont(LOGFONTW* description) const {
  return description ? GetObject(static_cast<int>(sizeof(LOGFONTW)), description) : 0;
}

// --- CBrush --------------------------------------------------------------------------------------------

CBrush::CBrush(COLORREF color) { CreateSolidBrush(color); }

CBrush* CBrush::FromHandle(HBRUSH brush) { return Temporaries().Get<CBrush>(brush); }

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  // Same order as for fonts, so that no brush is created that Attach would then refuse.
  if (m_hObject) return FALSE;
  return Attach(::CreateSolidBrush(color));
}

// --- CDC -----------------------------------------------------------------------------------------------

CDC::~CDC() {
  // Only a context made by CreateCompatibleDC is deleted here; one given to Attach remains its
  // owner's.
  if (ownsMemoryDc_) DeleteDC();
}

CDC* CDC::FromHandle(HDC dc) { return Temporaries().Get<CDC>(dc); }

BOOL CDC::Attach(HDC dc) {
  if (!dc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  // Giving up the handle also gives up the duty to delete it, which passes to the caller.
  ownsMemoryDc_ = false;
  m_hAttribDC = nullptr;
  return std::exchange(m_hDC, nullptr);
}

BOOL CDC::CreateCompatibleDC(CDC* like) {
  if (m_hDC) return FALSE;
  // A null source asks for a memory context compatible with the screen.
  if (!Attach(::CreateCompatibleDC(like ? like->m_hDC : nullptr))) return FALSE;
  ownsMemoryDc_ = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Detaching first keeps the destructor from deleting the context again. Unlike
  // CGdiObject::DeleteObject, the handle is dropped even when the deletion fails.
  HDC dc = Detach();
  return ::DeleteDC(dc);
}

// Answers the font selected before, as a temporary wrapper, so that the caller can select it back.
// A null argument changes nothing.
CFont* CDC::SelectObject(CFont* font) {
  if (!font) return nullptr;
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject)));
}

// The previous brush comes back under the same temporary ownership as a font does.
CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush) return nullptr;
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject)));
}

// The old bitmap should be selected back before the new one is deleted, as GDI expects of a bitmap
// in a context.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!bitmap) return nullptr;
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)));
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return Temporaries().Get<CBitmap>(bitmap); }

BOOL CDC::TransparentBlt(int xDest, int yDest, int destWidth, int destHeight, CDC* source, int xSrc, int ySrc,
                         int srcWidth, int srcHeight, UINT transparent) {
  return ::TransparentBlt(m_hDC, xDest, yDest, destWidth, destHeight, source ? source->m_hDC : nullptr, xSrc, ySrc,
                          srcWidth, srcHeight, transparent);
}

BOOL CDC::DrawState(CPoint point, CSize size, HBITMAP bitmap, UINT flags, HBRUSH brush) {
  // DST_BITMAP makes DrawStateW read the data parameter as a bitmap handle, so no drawing callback
  // is needed.
  return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, point.x, point.y, size.cx, size.cy,
                      flags | DST_BITMAP);
}

BOOL CDC::DrawState(CPoint point, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush) {
  // Missing wrappers become null handles, and the overload taking handles does the drawing.
  return DrawState(point, size, bitmap ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr, flags,
                   brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

// The previous object comes back as a plain CGdiObject whatever its kind, so the result must not
// be cast to CFont or CBrush.
CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hDC); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hDC); }
BOOL CDC::GetTextMetrics(LPTEXTMETRICW metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
  // Starts at zero so that a failed measurement answers an empty extent.
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(m_hDC, text, count, &size);
  return CSize(size);
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

int CDC::DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
  return ::DrawTextW(m_hDC, text, count, rect, format);
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  return DrawText(text, text.GetLength(), rect, format);
}

// --- CClientDC, CPaintDC ------------------------------------------------------------------------------

CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->GetSafeHwnd() : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() {
  // Detaching leaves the CDC destructor nothing to handle. The context is released with the window
  // it was obtained for, and not at all if GetDC gave none.
  if (HDC dc = Detach()) ::ReleaseDC(m_hWnd, dc);
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->GetSafeHwnd() : nullptr) {
  // BeginPaint fills m_ps, which has to stay unchanged until the destructor passes it to EndPaint.
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  // EndPaint runs only if BeginPaint gave a context, which keeps the two calls paired.
  if (Detach()) ::EndPaint(m_hWnd, &m_ps);
}
