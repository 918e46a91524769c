// CWnd: the class-library object of a window.
//
// A CWnd is tied to its window (m_hWnd) in one of three ways:
//   - created by it (Create, CreateEx) or subclassed by it (SubclassWindow, SubclassDlgItem, DDX_Control): the
//     object is the window's permanent object and the window's procedure becomes the object's, which runs
//     WindowProc: the message map first (OnWndMsg), then DefWindowProc, which calls the procedure the window
//     had before (a control keeps its own behaviour);
//   - Attach: the object is the permanent object without taking over the procedure;
//   - FromHandle of a window without a permanent object: a temporary object of the calling thread, deleted
//     when the thread's queue next goes idle (do not keep the pointer).
// WM_NCDESTROY ends the tie (the object is detached and PostNcDestroy runs, where a heap-allocated object may
// delete itself). Destroying an object still tied to a window destroys the window.
//
// Commands: WM_COMMAND is first offered to the control that sent it (reflection, ON_CONTROL_REFLECT), then to
// the window's map (OnCmdMsg); WM_NOTIFY likewise. A dialog also routes commands to the application object.
#pragma once
#include "kpl/text/cstring.h"
#include "kpl/ui/app.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/messages.h"
#include "kpl/ui/msgbox.h"
#include "kpl/ui/msgmap.h"
#include "kpl/ui/window.h"

class CRgn;
class CFont;

class KPL_API CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;

  operator HWND() const { return m_hWnd; }  // NOLINT: implicit, as in the class library
  HWND GetSafeHwnd() const { return m_hWnd; }
  BOOL operator==(const CWnd& other) const { return other.m_hWnd == m_hWnd; }

  // The permanent object of the window, else a temporary one (see above); null for no window.
  static CWnd* FromHandle(HWND hwnd);
  // The permanent object, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);
  // Makes this object the window's permanent object (FALSE when the window has one or is no window).
  BOOL Attach(HWND hwnd);
  // Unties the object; answers the window.
  HWND Detach();

  // ---- creation and life -------------------------------------------------------------------------------------
  virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      void* context = nullptr);
  virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  // Takes over the window's procedure (see above); FALSE when the window is no window or already has an object.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // Gives the window its previous procedure back and unties the object.
  HWND UnsubclassWindow();

  // ---- messages -------------------------------------------------------------------------------------------------
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Default processing of the message being handled.
  LRESULT Default();
  // The message the calling thread is handling (its window procedure's arguments).
  static const MSG* GetCurrentMessage();
  // Gives each window from msg->hwnd up to `stop` (included) the chance to pre-translate the message.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  // Whether the window's map or its class handles the message (WM_PAINT is made only for those).
  BOOL HandlesMessage(UINT message) const;

  // ---- tree -----------------------------------------------------------------------------------------------------
  CWnd* GetParent() const;
  CWnd* SetParent(CWnd* newParent);
  CWnd* GetOwner() const;
  void SetOwner(CWnd* owner);
  CWnd* GetTopLevelParent() const;
  CWnd* GetWindow(UINT relation) const;
  BOOL IsChild(const CWnd* wnd) const;
  CWnd* GetDlgItem(int id) const;
  void GetDlgItem(int id, HWND* hwnd) const;
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);
  CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
  CWnd* GetNextDlgGroupItem(CWnd* control, BOOL previous = FALSE) const;

  // ---- state ----------------------------------------------------------------------------------------------------
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void SetWindowText(LPCWSTR text);
  int GetWindowText(LPWSTR buffer, int size) const;
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  void SetDlgItemText(int id, LPCWSTR text);
  int GetDlgItemText(int id, LPWSTR buffer, int size) const;
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  // The item's text as a number; *translated tells whether it was one.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  int GetCheckedRadioButton(int firstId, int lastId);
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  // Fonts are the graphics module's CFont objects (GetSafeHandle, FromHandle).
  template <class Font>
  void SetFont(Font* font, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font == nullptr ? nullptr : font->GetSafeHandle()), redraw);
  }
  template <class Font = CFont>
  Font* GetFont() const {
    return Font::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  }

  // ---- geometry -------------------------------------------------------------------------------------------------
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const;
  void ScreenToClient(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;
  void MapWindowPoints(CWnd* to, LPRECT rect) const;
  void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
  void BringWindowToTop();
  enum RepositionFlags { reposDefault = 0, reposQuery = 1, reposExtra = 2, reposNoPosLeftOver = 0x8000 };
  void RepositionBars(UINT first, UINT last, UINT leftOverId, UINT flags = reposDefault, LPRECT rectParam = nullptr, LPCRECT rectClient = nullptr, BOOL stretch = TRUE);  // kpl/controls/toolbar.h

  // ---- painting -------------------------------------------------------------------------------------------------
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

  // ---- focus and activation -------------------------------------------------------------------------------------
  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetActiveWindow();
  static CWnd* GetActiveWindow();
  BOOL SetForegroundWindow();
  static CWnd* GetForegroundWindow();

  // ---- timers, boxes, cursor ------------------------------------------------------------------------------------
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void(CALLBACK* timerProc)(HWND, UINT, UINT_PTR, DWORD));
  BOOL KillTimer(UINT_PTR id);
  // A message box owned by this window (kpl/ui/msgbox.h); the caption defaults to the application's name.
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = 0);
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();
  // Dialog keyboard processing for this window (kpl/ui/dialog.h).
  BOOL IsDialogMessage(LPMSG msg);

  // ---- overridables ---------------------------------------------------------------------------------------------
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The previous procedure of a subclassed or created window (a control's own), else DefWindowProcW.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The message map: TRUE, with *result, when an entry handled the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A control's chance to handle its own notification before its parent (reflection).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Offers the message to the permanent object of `child` (OnChildNotify): TRUE when it took it.
  static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual void PreSubclassWindow();
  // After WM_NCDESTROY, when the object is no longer tied to the window.
  virtual void PostNcDestroy();
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
  // The procedure that subclassing replaces (kept for DefWindowProc).
  virtual WNDPROC* GetSuperWndProcAddr();
  // The command-update pass of a pop-up menu's items (what WM_INITMENUPOPUP does when the map has no entry
  // for it): each command item is offered to OnCmdMsg's ON_UPDATE_COMMAND_UI handlers, which may grey,
  // enable, check or relabel it; items without a handler keep their state.
  void UpdateMenuCommands(HMENU menu);

  // ---- default handlers (each does the window's default processing) ----------------------------------------------
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnChar(UINT character, UINT repeat, UINT flags);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSetFocus(CWnd* oldWnd);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

  WNDPROC m_pfnSuper = nullptr;  // the window's procedure before the object took it over

  DECLARE_MESSAGE_MAP()

 private:
  friend struct CWndAccess;
  bool m_temporary = false;  // made by FromHandle; never destroys its window
};

// The application's main window (the host stand-in sets it), or null.
KPL_API CWnd* AfxGetMainWnd();
// The message the calling thread is handling.
KPL_API const MSG* AfxGetCurrentMessage();

// Shows the wait cursor for the life of the object.
class KPL_API CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};
