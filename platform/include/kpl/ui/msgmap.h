// Message maps: tables that tie window messages, commands and notifications to member functions of a class
// derived from CCmdTarget.
//
//   class CMyDialog : public CDialog {
//     ...
//     afx_msg void OnApply();
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//     ON_WM_DESTROY()
//     ON_BN_CLICKED(IDC_APPLY, &CMyDialog::OnApply)
//   END_MESSAGE_MAP()
//
// Handlers are named as member pointers (&CClass::Member). Each entry calls its handler through a function
// made for that member, so a handler of the wrong signature does not compile. A map is searched from the
// class's own entries to its bases' (derived first), the first match wins.
//
// Entries and what matches them:
//   window messages (ON_WM_*, ON_MESSAGE, ON_REGISTERED_MESSAGE): the message reaching the window;
//   commands (ON_COMMAND, ON_COMMAND_RANGE, ON_CONTROL, ON_BN_*, ON_EN_*, ON_CBN_*, ON_LBN_*): WM_COMMAND with
//     that notification code (0 for commands) and a control id in range;
//   ON_UPDATE_COMMAND_UI: the command-update pass (CCmdUI);
//   ON_NOTIFY, ON_NOTIFY_RANGE, ON_NOTIFY_EX_RANGE: WM_NOTIFY with that code from a control id in range;
//   reflection (ON_CONTROL_REFLECT, ON_NOTIFY_REFLECT, ON_..._REFLECT_EX, ON_WM_CTLCOLOR_REFLECT): the control's
//     own WM_COMMAND, WM_NOTIFY or colour message, offered to the control before its parent sees it. A
//     reflected handler takes the message away from the parent, except the _EX forms answering FALSE and a
//     colour handler answering a null brush.
// Command routing: a window offers a command to its own map; a dialog then offers commands with ids of 0x8000
// to 0xEFFF (ID_HELP among them) to the application object's map.
#pragma once
#include "kpl/base/types.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/messages.h"

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;
class CDC;  // device contexts (the graphics module)

#define afx_msg

// OnCmdMsg codes: a command, the command-update pass, or MAKELONG(notification code, WM_NOTIFY).
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
// Reflected messages are looked up as WM_REFLECT_BASE + the message.
#define WM_REFLECT_BASE 0xBC00
// The one colour message that maps name (the WM_CTLCOLOR* messages map to it with the control kind).
#define WM_CTLCOLOR 0x0019
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

namespace kpl::ui {

// What a map entry's handler is called with.
struct MsgCall {
  UINT message;     // the window message (WM_COMMAND and WM_NOTIFY for commands and notifications)
  WPARAM wParam;
  LPARAM lParam;
  UINT id;          // commands and notifications: the control id; colour messages: the CTLCOLOR_* kind
  void* extra;      // the CCmdUI of an update pass, the NMHDR of a notification
  LRESULT* result;  // where a handler that answers stores its answer
};
// Runs one entry's handler on `target`; FALSE when the handler declined (the _EX forms, null colour brush).
using MsgThunk = BOOL (*)(CCmdTarget* target, const MsgCall& call);

template <class T>
struct MemberClass;
template <class C, class F>
struct MemberClass<F C::*> {
  using type = C;
};
template <auto Fn>
using ClassOf = typename MemberClass<decltype(Fn)>::type;
template <auto Fn>
ClassOf<Fn>* Self(CCmdTarget* target) {
  return static_cast<ClassOf<Fn>*>(target);
}
// Names a class that is complete only where an entry is used (CWnd, CDC).
template <class T, class Dependent>
struct Later {
  using type = T;
};

namespace thunks {
template <auto Fn>
BOOL Void(CCmdTarget* t, const MsgCall&) {
  (Self<Fn>(t)->*Fn)();
  return TRUE;
}
template <auto Fn>
BOOL BoolVoid(CCmdTarget* t, const MsgCall&) {
  return (Self<Fn>(t)->*Fn)();
}
template <auto Fn>
BOOL CommandRange(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(c.id);
  return TRUE;
}
template <auto Fn>
BOOL UpdateUI(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(static_cast<CCmdUI*>(c.extra));
  return TRUE;
}
template <auto Fn>
BOOL Notify(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(static_cast<NMHDR*>(c.extra), c.result);
  return TRUE;
}
template <auto Fn>
BOOL NotifyEx(CCmdTarget* t, const MsgCall& c) {
  return (Self<Fn>(t)->*Fn)(static_cast<NMHDR*>(c.extra), c.result);
}
template <auto Fn>
BOOL NotifyRange(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(c.id, static_cast<NMHDR*>(c.extra), c.result);
  return TRUE;
}
template <auto Fn>
BOOL NotifyExRange(CCmdTarget* t, const MsgCall& c) {
  return (Self<Fn>(t)->*Fn)(c.id, static_cast<NMHDR*>(c.extra), c.result);
}
template <auto Fn>
BOOL Message(CCmdTarget* t, const MsgCall& c) {
  *c.result = (Self<Fn>(t)->*Fn)(c.wParam, c.lParam);
  return TRUE;
}
// Window messages, their parameters cracked.
template <auto Fn>
BOOL Size(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam));
  return TRUE;
}
template <auto Fn>
BOOL Timer(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(static_cast<UINT_PTR>(c.wParam));
  return TRUE;
}
template <auto Fn>
BOOL SetCursor(CCmdTarget* t, const MsgCall& c) {
  using Wnd = typename Later<CWnd, decltype(Fn)>::type;
  *c.result = (Self<Fn>(t)->*Fn)(Wnd::FromHandle(reinterpret_cast<HWND>(c.wParam)), LOWORD(c.lParam),
                                  HIWORD(c.lParam));
  return TRUE;
}
template <auto Fn>
BOOL Key(CCmdTarget* t, const MsgCall& c) {  // WM_CHAR, WM_KEYDOWN: character or key, repeat count, flags
  (Self<Fn>(t)->*Fn)(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam));
  return TRUE;
}
template <auto Fn>
BOOL Focus(CCmdTarget* t, const MsgCall& c) {  // the window losing or gaining the focus
  using Wnd = typename Later<CWnd, decltype(Fn)>::type;
  (Self<Fn>(t)->*Fn)(Wnd::FromHandle(reinterpret_cast<HWND>(c.wParam)));
  return TRUE;
}
template <auto Fn>
BOOL Enable(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(static_cast<BOOL>(c.wParam));
  return TRUE;
}
template <auto Fn>
BOOL ShowWindow(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(static_cast<BOOL>(c.wParam), static_cast<UINT>(c.lParam));
  return TRUE;
}
template <auto Fn>
BOOL Answer(CCmdTarget* t, const MsgCall& c) {  // WM_GETDLGCODE
  *c.result = static_cast<LRESULT>((Self<Fn>(t)->*Fn)());
  return TRUE;
}
template <auto Fn>
BOOL Mouse(CCmdTarget* t, const MsgCall& c) {
  (Self<Fn>(t)->*Fn)(static_cast<UINT>(c.wParam), CPoint(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)));
  return TRUE;
}
template <auto Fn>
BOOL EraseBkgnd(CCmdTarget* t, const MsgCall& c) {
  using DC = typename Later<CDC, decltype(Fn)>::type;
  *c.result = (Self<Fn>(t)->*Fn)(DC::FromHandle(reinterpret_cast<HDC>(c.wParam)));
  return TRUE;
}
template <auto Fn>
BOOL CtlColor(CCmdTarget* t, const MsgCall& c) {
  using DC = typename Later<CDC, decltype(Fn)>::type;
  HBRUSH brush = (Self<Fn>(t)->*Fn)(DC::FromHandle(reinterpret_cast<HDC>(c.wParam)), c.id);
  if (brush == nullptr) return FALSE;
  *c.result = reinterpret_cast<LRESULT>(brush);
  return TRUE;
}
}  // namespace thunks
}  // namespace kpl::ui

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;              // 0 ends the map
  UINT nCode;                 // notification code (16 bits) or CN_UPDATE_COMMAND_UI
  UINT nID;                   // first control id
  UINT nLastID;               // last control id
  kpl::ui::MsgThunk pfn;
  const UINT* pnRegistered;   // ON_REGISTERED_MESSAGE: the variable holding the message number
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for CCmdTarget's
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// What OnCmdMsg finds when it is asked only whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

// OnCmdMsg's extra argument for notifications.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// The first entry of the chain that matches, or null (ids are compared as 16-bit numbers).
KPL_API const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

// The command-update pass: a handler enables, checks or relabels the user-interface item of one command.
class KPL_API CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCWSTR text);
  // Offers the item to `target`'s handlers; without one, disables the item when `disableIfNoHandler`.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CWnd* m_pOther = nullptr;  // the control that shows the item, if any
  CMenu* m_pMenu = nullptr;  // the menu whose item m_nIndex shows it, if any
  UINT m_nIndexMax = 0;      // the number of items of m_pMenu
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  // What the handlers asked for (kept for items that have no control).
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
};

#define DECLARE_MESSAGE_MAP()                               \
 protected:                                                 \
  static const AFX_MSGMAP* GetThisMessageMap();             \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                     \
    typedef theClass ThisClass;                                                         \
    typedef baseClass TheBaseClass;                                                     \
    static_assert(sizeof(ThisClass) > 0);                                               \
    static const AFX_MSGMAP_ENTRY kplMessageEntries[] = {
#define END_MESSAGE_MAP()                                                                           \
  {0, 0, 0, 0, nullptr, nullptr}};                                                                  \
  static const AFX_MSGMAP kplMessageMap = {&TheBaseClass::GetThisMessageMap, &kplMessageEntries[0]}; \
  return &kplMessageMap;                                                                            \
  }

#define KPL_MAP_ENTRY(message, code, first, last, thunk) \
  {static_cast<UINT>(message), static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), thunk, nullptr},

// ---- commands and control notifications ----------------------------------------------------------------------
#define ON_COMMAND(id, memberFxn) \
  KPL_MAP_ENTRY(WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), &kpl::ui::thunks::Void<memberFxn>)
#define ON_COMMAND_EX(id, memberFxn) \
  KPL_MAP_ENTRY(WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), &kpl::ui::thunks::BoolVoid<memberFxn>)
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  KPL_MAP_ENTRY(WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(idLast), &kpl::ui::thunks::CommandRange<memberFxn>)
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
  KPL_MAP_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, (WORD)(id), (WORD)(id), &kpl::ui::thunks::UpdateUI<memberFxn>)
#define ON_CONTROL(code, id, memberFxn) \
  KPL_MAP_ENTRY(WM_COMMAND, (WORD)(code), (WORD)(id), (WORD)(id), &kpl::ui::thunks::Void<memberFxn>)
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
  KPL_MAP_ENTRY(WM_COMMAND, (WORD)(code), (WORD)(id), (WORD)(idLast), &kpl::ui::thunks::CommandRange<memberFxn>)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// ---- notifications (WM_NOTIFY) -------------------------------------------------------------------------------
#define ON_NOTIFY(code, id, memberFxn) \
  KPL_MAP_ENTRY(WM_NOTIFY, (WORD)(int)(code), (WORD)(id), (WORD)(id), &kpl::ui::thunks::Notify<memberFxn>)
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn) \
  KPL_MAP_ENTRY(WM_NOTIFY, (WORD)(int)(code), (WORD)(id), (WORD)(idLast), &kpl::ui::thunks::NotifyRange<memberFxn>)
#define ON_NOTIFY_EX(code, id, memberFxn) \
  KPL_MAP_ENTRY(WM_NOTIFY, (WORD)(int)(code), (WORD)(id), (WORD)(id), &kpl::ui::thunks::NotifyExRange<memberFxn>)
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn)                   \
  KPL_MAP_ENTRY(WM_NOTIFY, (WORD)(int)(code), (WORD)(id), (WORD)(idLast), \
                &kpl::ui::thunks::NotifyExRange<memberFxn>)

// ---- reflection ----------------------------------------------------------------------------------------------
#define ON_CONTROL_REFLECT(code, memberFxn) \
  KPL_MAP_ENTRY(WM_REFLECT_BASE + WM_COMMAND, (WORD)(code), 0, 0, &kpl::ui::thunks::Void<memberFxn>)
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
  KPL_MAP_ENTRY(WM_REFLECT_BASE + WM_COMMAND, (WORD)(code), 0, 0, &kpl::ui::thunks::BoolVoid<memberFxn>)
#define ON_NOTIFY_REFLECT(code, memberFxn) \
  KPL_MAP_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, (WORD)(int)(code), 0, 0, &kpl::ui::thunks::Notify<memberFxn>)
#define ON_NOTIFY_REFLECT_EX(code, memberFxn) \
  KPL_MAP_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, (WORD)(int)(code), 0, 0, &kpl::ui::thunks::NotifyEx<memberFxn>)
#define ON_CBN_SELCHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(CBN_SELCHANGE, memberFxn)
#define ON_EN_UPDATE_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_UPDATE, memberFxn)
#define ON_EN_CHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_CHANGE, memberFxn)
// HBRUSH CtlColor(CDC* dc, UINT ctlColor); a null brush leaves the message to the parent.
#define ON_WM_CTLCOLOR_REFLECT() \
  KPL_MAP_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, &kpl::ui::thunks::CtlColor<&ThisClass::CtlColor>)

// ---- any message ---------------------------------------------------------------------------------------------
// LRESULT Handler(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) KPL_MAP_ENTRY(message, 0, 0, 0, &kpl::ui::thunks::Message<memberFxn>)
// `variable` is a UINT holding a number from RegisterWindowMessageW (set before the window gets the message).
#define ON_REGISTERED_MESSAGE(variable, memberFxn) \
  {WM_REGISTERED_FIRST, 0, 0, 0, &kpl::ui::thunks::Message<memberFxn>, &(variable)},

// ---- window messages, with the handler names and parameters of the class library ----------------------------
#define KPL_ON_WM(message, thunk, name) KPL_MAP_ENTRY(message, 0, 0, 0, &kpl::ui::thunks::thunk<&ThisClass::name>)
#define ON_WM_DESTROY() KPL_ON_WM(WM_DESTROY, Void, OnDestroy)
#define ON_WM_NCDESTROY() KPL_ON_WM(WM_NCDESTROY, Void, OnNcDestroy)
#define ON_WM_CLOSE() KPL_ON_WM(WM_CLOSE, Void, OnClose)
#define ON_WM_SIZE() KPL_ON_WM(WM_SIZE, Size, OnSize)
#define ON_WM_PAINT() KPL_ON_WM(WM_PAINT, Void, OnPaint)
#define ON_WM_TIMER() KPL_ON_WM(WM_TIMER, Timer, OnTimer)
#define ON_WM_SETCURSOR() KPL_ON_WM(WM_SETCURSOR, SetCursor, OnSetCursor)
#define ON_WM_CHAR() KPL_ON_WM(WM_CHAR, Key, OnChar)
#define ON_WM_KEYDOWN() KPL_ON_WM(WM_KEYDOWN, Key, OnKeyDown)
#define ON_WM_KEYUP() KPL_ON_WM(WM_KEYUP, Key, OnKeyUp)
#define ON_WM_SETFOCUS() KPL_ON_WM(WM_SETFOCUS, Focus, OnSetFocus)
#define ON_WM_KILLFOCUS() KPL_ON_WM(WM_KILLFOCUS, Focus, OnKillFocus)
#define ON_WM_ENABLE() KPL_ON_WM(WM_ENABLE, Enable, OnEnable)
#define ON_WM_SHOWWINDOW() KPL_ON_WM(WM_SHOWWINDOW, ShowWindow, OnShowWindow)
#define ON_WM_GETDLGCODE() KPL_ON_WM(WM_GETDLGCODE, Answer, OnGetDlgCode)
#define ON_WM_LBUTTONDOWN() KPL_ON_WM(WM_LBUTTONDOWN, Mouse, OnLButtonDown)
#define ON_WM_LBUTTONUP() KPL_ON_WM(WM_LBUTTONUP, Mouse, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() KPL_ON_WM(WM_LBUTTONDBLCLK, Mouse, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() KPL_ON_WM(WM_RBUTTONDOWN, Mouse, OnRButtonDown)
#define ON_WM_RBUTTONUP() KPL_ON_WM(WM_RBUTTONUP, Mouse, OnRButtonUp)
#define ON_WM_MOUSEMOVE() KPL_ON_WM(WM_MOUSEMOVE, Mouse, OnMouseMove)
#define ON_WM_ERASEBKGND() KPL_ON_WM(WM_ERASEBKGND, EraseBkgnd, OnEraseBkgnd)
