// CWnd: ties between objects and windows, the object's window procedure, message-map dispatch, reflection.
#include "kpl/ui/wnd.h"

#include <algorithm>
#include <map>

#include "kpl/base/journal.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/menu.h"
#include "ui/queue.h"
#include "ui/window_table.h"
#include "ui/wnd_hooks.h"

// Ties CWnd objects to records in the window table and carries window messages into their message
// maps. AfxWndProc finds the permanent object of a handle and calls its WindowProc; OnWndMsg then
// tries commands, notifications, reflection to the child and the map, and what stays unhandled
// goes to DefWindowProc and the procedure the window had before. An object is tied by Attach or
// SubclassWindow, or offered through a per-thread slot while CreateEx runs. FromHandle wraps other
// windows in temporary objects that live until the thread is idle. The table lock covers record
// access and is not held while handlers run.
struct CWndAccess {
  // The mark makes the destructor return early, so freeing a wrapper does not destroy the window
  // it refers to.
  static void MarkTemporary(CWnd& wnd) { wnd.m_temporary = true; }
};

namespace kpl::ui {
namespace {

// Filled by CreateEx just before CreateWindowExW. Being per thread, it keeps windows created at
// the same time on different threads apart.
thread_local CWnd* t_windowBeingCreated = nullptr;
// Window procedures of objects running on this thread (temporary objects are freed only at depth 0).
thread_local int t_objectProcDepth = 0;

// Temporary objects of this thread, freed when its queue goes idle outside any object's procedure.
struct TemporaryObjects {
  std::map<HWND, std::unique_ptr<CWnd>> objects;
  // Handles are cleared before the map frees the wrappers, so at thread exit their destructors
  // have no window to act on.
  ~TemporaryObjects() {
    for (auto& entry : objects) entry.second->m_hWnd = nullptr;
  }
};
thread_local TemporaryObjects t_temporaries;

void FreeTemporaries() {
  // A handler further up the stack may still hold a pointer from FromHandle. If it runs a message
  // loop of its own, that loop goes idle at depth 1 or more and nothing is freed.
  if (t_objectProcDepth != 0) return;
  std::map<HWND, std::unique_ptr<CWnd>> objects;
  // The map is emptied by the swap first, so a FromHandle call made while the wrappers are
  // destroyed would fill a fresh map, not the one being torn down.
  objects.swap(t_temporaries.objects);
  for (auto& entry : objects) entry.second->m_hWnd = nullptr;
}

// Registers the hook during static initialisation; the comma expression only supplies a value for
// the constant. CWinThread::OnIdle runs the idle hooks on its first idle pass.
const bool kIdleHookAdded = (AddIdleHook(&FreeTemporaries), true);

}  // namespace

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only permanent objects receive messages; a temporary wrapper is not entered in the record, so
  // its window gets default handling here.
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (wnd == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  // Records the message for the length of this call; Default, GetCurrentMessage and ReflectLastMsg
  // read it back.
  CurrentMessageScope scope(hwnd, message, wParam, lParam);
  ++t_objectProcDepth;
  // Stays 0 when the handler ends with an exception, and that is what the sender gets.
  LRESULT result = 0;
  try {
    result = wnd->WindowProc(message, wParam, lParam);
  } catch (CException* e) {
    // Exceptions of a handler end there, as the class library's window procedure does.
    e->Delete();
    Journal("window", "WindowProc", u"a message handler ended with an exception");
  }
  // The tie is looked up again because the handler may have detached or deleted the object; the
  // pointer is compared before it is used. Detach comes before PostNcDestroy since an override may
  // delete the object, whose destructor must then find no window.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
    wnd->Detach();
    wnd->PostNcDestroy();
  }
  --t_objectProcDepth;
  return result;
}

// Emptying the slot on the first take keeps a window created from within the new window's own
// creation messages from claiming the same object.
CWnd* TakeWindowBeingCreated() {
  CWnd* object = t_windowBeingCreated;
  t_windowBeingCreated = nullptr;
  return object;
}

void SetWindowBeingCreated(CWnd* object) { t_windowBeingCreated = object; }

// Safe to repeat for an object already tied by Attach, as SubclassWindow does: the tie is simply
// written again.
void AttachObjectToWindow(HWND hwnd, CWnd* object) {
  // Asked before the lock is taken, so the search through the object's message map does not run
  // under it.
  const bool paints = ObjectHandles(object, WM_PAINT);
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) return;
  record->object = object;
  object->m_hWnd = hwnd;
  // Saving AfxWndProc as the previous procedure would make DefWindowProc call back into the same
  // object without end, so a window that already uses it keeps m_pfnSuper as it is.
  if (record->proc != &AfxWndProc) {
    object->m_pfnSuper = record->proc;
    record->proc = &AfxWndProc;
  }
  // Only ever switched on here: an object without a paint handler does not clear a wish set
  // earlier.
  record->wantsPaint = record->wantsPaint || paints;
}

// The caller holds the table lock. Both directions of the tie are cleared, while the window's
// procedure is left alone.
void DetachObjectLocked(WindowRecord& record) {
  if (record.object == nullptr) return;
  record.object->m_hWnd = nullptr;
  record.object = nullptr;
}

bool ObjectHandles(CWnd* object, UINT message) { return object != nullptr && object->HandlesMessage(message); }

}  // namespace kpl::ui

using namespace kpl::ui;

KPL_IMPLEMENT_RUNTIMECLASS(CWnd, CCmdTarget, &CWnd::CreateObject)
CObject* CWnd::CreateObject() { return new CWnd; }

// The map is empty, so the On... handlers below run only where a derived class lists them in its
// own map; other messages fall through to DefWindowProc.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// By the time this runs the derived part is gone, so messages sent by the destruction reach only
// CWnd's own versions of virtual methods. A class that needs its own destroy handlers must destroy
// the window earlier.
CWnd::~CWnd() {
  if (m_hWnd == nullptr || m_temporary) return;
  HWND hwnd = m_hWnd;
  // The handle may have been tied to another object or be dead by now; then the window is not this
  // object's to destroy.
  if (FromHandlePermanent(hwnd) != this) return;
  // The window goes with its object; a window of another thread cannot be destroyed here, so it is only
  // untied and given its previous procedure back.
  if (!::DestroyWindow(hwnd) && IsWindow(hwnd)) UnsubclassWindow();
  m_hWnd = nullptr;
}

// Never creates a wrapper: a window without an object gives null. The lock covers the lookup only
// and does not keep the returned object alive.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  return record == nullptr ? nullptr : record->object;
}

// The result may be a temporary object, good only until this thread next frees its wrappers, so it
// must not be stored. A permanent object wins even if a wrapper for the handle exists.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == nullptr || !IsWindow(hwnd)) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(hwnd)) return permanent;
  auto& objects = t_temporaries.objects;
  auto it = objects.find(hwnd);
  // A wrapper that was detached no longer carries the handle; it is passed over here and replaced
  // by the assignment below.
  if (it != objects.end() && it->second->m_hWnd == hwnd) return it->second.get();
  auto temporary = std::make_unique<CWnd>();
  CWndAccess::MarkTemporary(*temporary);
  temporary->m_hWnd = hwnd;
  CWnd* result = temporary.get();
  objects[hwnd] = std::move(temporary);
  return result;
}

// Ties only when both sides are free, so one window has one permanent object. The window procedure
// is not changed; SubclassWindow does that.
BOOL CWnd::Attach(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr || record->object != nullptr || m_hWnd != nullptr) return FALSE;
  record->object = this;
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  std::lock_guard<std::mutex> guard(TableLock());
  // The record is cleared only if it names this object, so detaching a temporary wrapper leaves
  // the permanent object's tie intact.
  if (WindowRecord* record = Lookup(hwnd); record != nullptr && record->object == this) record->object = nullptr;
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void*) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  // The rectangle holds edges, while the call below takes a size: left 10, top 20, right 110,
  // bottom 50 becomes x 10, y 20, width 100, height 30. The id travels in the menu argument, which
  // for a child window holds the control id.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent == nullptr ? nullptr : parent->m_hWnd,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd != nullptr) return FALSE;
  // The structure's own order puts height before width and y before x, so the values are listed
  // that way round.
  CREATESTRUCTW cs{param, AfxGetInstanceHandle(), idOrMenu, parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  // An override may alter cs, which is why the creation call reads every value from cs and not
  // from the parameters. PostNcDestroy also runs on refusal, so a class that deletes itself there
  // is freed; no member may be touched after it.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  SetWindowBeingCreated(this);
  HWND hwnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                              cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Clears the slot in case nothing took the object, so that a later window of this thread cannot
  // pick it up.
  SetWindowBeingCreated(nullptr);
  if (hwnd == nullptr) {
    m_hWnd = nullptr;
    PostNcDestroy();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) { return TRUE; }

// A class whose PostNcDestroy deletes the object may be gone when this returns, so callers of such
// a class must not use it afterwards.
BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy() {}
void CWnd::PreSubclassWindow() {}
// Hands out the address of the field, so a caller can replace the procedure that DefWindowProc
// calls.
WNDPROC* CWnd::GetSuperWndProcAddr() { return &m_pfnSuper; }

// The order matters: Attach refuses a window that already has an object, PreSubclassWindow then
// sees a valid m_hWnd while messages still go to the old procedure, and only the last step
// redirects them here.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  AttachObjectToWindow(hwnd, this);
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return control != nullptr && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
  if (m_hWnd == nullptr) return nullptr;
  if (m_pfnSuper != nullptr) {
    // The guard ends with this block because Detach locks the same mutex, which cannot be taken
    // twice by one thread. A procedure installed over AfxWndProc since then is left in place.
    std::lock_guard<std::mutex> guard(TableLock());
    if (WindowRecord* record = Lookup(m_hWnd); record != nullptr && record->proc == &AfxWndProc)
      record->proc = m_pfnSuper;
  }
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- messages ------------------------------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage() { return CurrentMessage(); }
const MSG* AfxGetCurrentMessage() { return CurrentMessage(); }

// Valid only while a message is being handled, since it reads the current one. It passes on the
// original parameters, so values a handler changed in its own arguments are not seen.
LRESULT CWnd::Default() {
  const MSG* current = CurrentMessage();
  return DefWindowProc(current->message, current->wParam, current->lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // FALSE from OnWndMsg means nobody handled the message; any result written before that is
  // replaced by the default one.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed control keeps its built-in behaviour through the saved procedure; without one,
  // the system default applies.
  if (m_pfnSuper != nullptr) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (result == nullptr) result = &local;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->hwndFrom == nullptr) return FALSE;
    return OnNotify(wParam, lParam, result);
  }
  // A control answers its own colour message first (ON_WM_CTLCOLOR_REFLECT).
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && lParam != 0) {
    CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    // If the control declines, the search goes on in this window's own map, so the parent can
    // still choose the colours.
    if (control != nullptr && control != this && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
  }
  const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, 0, 0);
  // Menu items are refreshed automatically only when the class has no handler of its own for this
  // message.
  if (entry == nullptr && message == WM_INITMENUPOPUP) {
    UpdateMenuCommands(reinterpret_cast<HMENU>(wParam));
    *result = 0;
    return TRUE;
  }
  if (entry == nullptr) return FALSE;
  // A handler may itself return FALSE, and the message then goes on to DefWindowProc as if no
  // entry existed.
  return entry->pfn(this, MsgCall{message, wParam, lParam, 0, nullptr, result});
}

void CWnd::UpdateMenuCommands(HMENU menu) {
  CCmdUI state;
  state.m_pMenu = CMenu::FromHandle(menu);
  if (state.m_pMenu == nullptr) return;
  // A failed count of -1 would become a huge unsigned limit; it is raised to 0 and the loop does
  // not run.
  state.m_nIndexMax = static_cast<UINT>(std::max(state.m_pMenu->GetMenuItemCount(), 0));
  for (UINT index = 0; index < state.m_nIndexMax; ++index) {
    state.m_nIndex = index;
    state.m_nID = state.m_pMenu->GetMenuItemID(static_cast<int>(index));
    if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;  // separators and pop-ups
    state.DoUpdate(this, FALSE);
  }
}

BOOL CWnd::HandlesMessage(UINT message) const {
  return AfxFindMessageEntry(GetMessageMap(), message, 0, 0) != nullptr;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word is the id and the high word the notification code: 0x00010064 gives id 100 and
  // code 1. A menu command has no control handle and goes straight to OnCmdMsg.
  const UINT id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  auto control = reinterpret_cast<HWND>(lParam);
  if (control != nullptr) {
    CWnd* child = FromHandlePermanent(control);
    LRESULT ignored = 0;
    // The control gets the first chance at its own notification; only if it declines does this
    // window's map see it.
    if (child != nullptr && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  // OnWndMsg has already turned away a null header and a null sender, so neither is tested here; a
  // direct caller must ensure the same.
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  CWnd* child = FromHandlePermanent(header->hwndFrom);
  if (child != nullptr && child != this && child->OnChildNotify(WM_NOTIFY, header->idFrom, lParam, result))
    return TRUE;
  AFX_NOTIFY notify{result, header};
  // Packing WM_NOTIFY into the high word keeps these codes apart from WM_COMMAND codes, which have
  // 0 there: code -2 becomes 0x004EFFFE.
  return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(MAKELONG(header->code, WM_NOTIFY)), &notify,
                  nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Runs in the child and searches the child's own map under message numbers shifted by
// WM_REFLECT_BASE, so a reflected message cannot match an entry for one sent to the child
// directly.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (result == nullptr) result = &local;
  const AFX_MSGMAP* map = GetMessageMap();
  const AFX_MSGMAP_ENTRY* entry = nullptr;
  MsgCall call{message, wParam, lParam, 0, nullptr, result};
  if (message == WM_COMMAND) {
    entry = AfxFindMessageEntry(map, WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
    call.id = LOWORD(wParam);
  } else if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    entry = AfxFindMessageEntry(map, WM_REFLECT_BASE + WM_NOTIFY, header->code, 0);
    call.id = static_cast<UINT>(header->idFrom);
    call.extra = header;
  } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    entry = AfxFindMessageEntry(map, WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
    // The colour messages share one map entry, and the id tells them apart: WM_CTLCOLORSTATIC,
    // 0x138, less 0x132 gives 6, the value of CTLCOLOR_STATIC.
    call.id = message - WM_CTLCOLORMSGBOX;
  } else {
    entry = AfxFindMessageEntry(map, WM_REFLECT_BASE + message, 0, 0);
  }
  return entry != nullptr && entry->pfn(this, call);
}

// For use by a parent while it handles a message: the child is offered that same current message,
// and FALSE means it has no object or declined.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* object = FromHandlePermanent(child);
  const MSG* current = CurrentMessage();
  return object != nullptr && object->OnChildNotify(current->message, current->wParam, current->lParam, result);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  // Climbs from the target window, so the innermost object can claim the message first. The stop
  // window itself is still asked; a null stop lets the walk run to the top, and a message without
  // a window ends it at once.
  for (HWND hwnd = msg->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
    CWnd* object = FromHandlePermanent(hwnd);
    if (object != nullptr && object->PreTranslateMessage(msg)) return TRUE;
    if (hwnd == stop) break;
  }
  return FALSE;
}

BOOL CWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  return CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---- default handlers ----------------------------------------------------------------------------------------

void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
// The arguments go unused because Default repeats the message from its recorded parameters.
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

// The application's main window whichever thread asks; CWinThread::GetMainWnd falls back on it
// when the thread has none set. Null without an application object.
CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app == nullptr ? nullptr : app->m_pMainWnd;
}
