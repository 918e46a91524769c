// Headless windows: window classes, creation and destruction, the window tree, state, geometry, focus,
// painting and timers.
//
// Windows are records in one process-wide table; an HWND is a 32-bit id of that table (never reused while the
// process lives). Each window belongs to the thread that created it: its messages are dispatched there, and
// only that thread may destroy it. Nothing is drawn and windows have no frame: the client area is the whole
// window. Rectangles of child windows are kept in their parent's client coordinates, those of top-level
// windows in screen coordinates (a 1280 x 1024 screen).
//
// Window classes: the system classes "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR", the
// dialog class "#32770" and the common-control classes exist in every process; RegisterClassExW adds a module's
// own. WM_PAINT is made only for windows of registered (non-system) classes and for windows whose class-library
// object handles WM_PAINT; the platform never paints the system controls.
#pragma once
#include "kpl/base/types.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/messages.h"

// ---- styles ------------------------------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
#define WS_TABSTOP 0x00010000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_GROUP 0x00020000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_THICKFRAME 0x00040000L
#define WS_SYSMENU 0x00080000L
#define WS_HSCROLL 0x00100000L
#define WS_VSCROLL 0x00200000L
#define WS_DLGFRAME 0x00400000L
#define WS_BORDER 0x00800000L
#define WS_CAPTION 0x00C00000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_DISABLED 0x08000000L
#define WS_VISIBLE 0x10000000L
#define WS_MINIMIZE 0x20000000L
#define WS_CHILD 0x40000000L
#define WS_POPUP 0x80000000L
#define WS_CHILDWINDOW WS_CHILD
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_APPWINDOW 0x00040000L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define CW_USEDEFAULT ((int)0x80000000)

// ---- classes -------------------------------------------------------------------------------------------------
typedef WORD ATOM;
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *LPWNDCLASSEXW;

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;

typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;  // a child's id
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;  // a dialog item whose title is an ordinal gets {0xFFFF, ordinal, 0}
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L

// GetWindowLongPtrW / SetWindowLongPtrW indices; extra bytes of the class are indexed from 0.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
// Dialog windows: the message result, the dialog procedure and a user value.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 48

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
// GetAncestor relations.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Scroll bars of a window (the grid's SetScrollBarMode takes them too).
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// SetWindowPos.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define HWND_DESKTOP ((HWND)0)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400

// RedrawWindow.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400

// Screen of the deterministic display model.
#define KPL_SCREEN_WIDTH 1280
#define KPL_SCREEN_HEIGHT 1024

extern "C" {
// 0 with ERROR_CLASS_ALREADY_EXISTS when the module already has a class of that name, ERROR_INVALID_PARAMETER
// for a missing name or procedure.
KPL_API ATOM RegisterClassExW(const WNDCLASSEXW* wc);
KPL_API ATOM RegisterClassW(const WNDCLASSW* wc);
// FALSE with ERROR_CLASS_HAS_WINDOWS while windows of it exist, ERROR_CLASS_DOES_NOT_EXIST when unknown.
KPL_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
KPL_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc);
// The class name of the window, cut to size - 1 characters; 0 for no window.
KPL_API int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);

// Creates the window on the calling thread: WM_NCCREATE, WM_CREATE (either refusing destroys it again: NULL),
// then, with WS_VISIBLE, WM_SHOWWINDOW. A child (WS_CHILD) needs a parent and takes `menu` as its id; another
// window is owned by the top-level window of `parent`. Child windows are placed after their existing siblings
// (the tab order of dialogs). CW_USEDEFAULT gives position 0 and size 0. Failures: no such class
// (ERROR_CANNOT_FIND_WND_CLASS), a child without a parent (ERROR_TLW_WITH_WSCHILD), a parent that is no window
// (ERROR_INVALID_WINDOW_HANDLE), an injected fault ("CreateWindowExW").
KPL_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                             int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys the window, the windows it owns, then its children: WM_DESTROY goes to the window before its
// children (they still exist while it runs), WM_NCDESTROY to the children before the window. Timers, posted
// messages and the focus of the window go with it. Only the window's thread may destroy it
// (ERROR_ACCESS_DENIED otherwise).
KPL_API BOOL DestroyWindow(HWND hwnd);
KPL_API BOOL IsWindow(HWND hwnd);
KPL_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// Tree. GetParent answers the parent of a child window and the owner of any other.
KPL_API HWND GetParent(HWND hwnd);
KPL_API HWND SetParent(HWND child, HWND newParent);
KPL_API HWND GetAncestor(HWND hwnd, UINT flags);
KPL_API HWND GetWindow(HWND hwnd, UINT relation);
KPL_API HWND GetTopWindow(HWND hwnd);
KPL_API BOOL IsChild(HWND parent, HWND hwnd);
KPL_API HWND GetDlgItem(HWND dialog, int id);
KPL_API int GetDlgCtrlID(HWND hwnd);
KPL_API HWND GetDesktopWindow();

// State.
KPL_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
KPL_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
KPL_API int GetWindowTextLengthW(HWND hwnd);
// Answers whether the window was disabled before; WM_ENABLE when the state changes.
KPL_API BOOL EnableWindow(HWND hwnd, BOOL enable);
KPL_API BOOL IsWindowEnabled(HWND hwnd);
// Answers whether the window was visible before; WM_SHOWWINDOW when the state changes.
KPL_API BOOL ShowWindow(HWND hwnd, int command);
// The window and all its ancestors have WS_VISIBLE.
KPL_API BOOL IsWindowVisible(HWND hwnd);
KPL_API BOOL IsIconic(HWND hwnd);
KPL_API BOOL IsZoomed(HWND hwnd);
KPL_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
KPL_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
KPL_API LONG GetWindowLongW(HWND hwnd, int index);
KPL_API LONG SetWindowLongW(HWND hwnd, int index, LONG value);
KPL_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The default processing of a message: texts, fonts, WM_CLOSE destroys, WM_HELP goes to the parent,
// WM_SETCURSOR asks the parent first, F1 asks for help.
KPL_API LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Geometry (no frames: the client area is the whole window).
KPL_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
KPL_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
KPL_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
KPL_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
KPL_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);
KPL_API BOOL ClientToScreen(HWND hwnd, LPPOINT point);
// Answers the offset (low word x, high word y) that was added.
KPL_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
KPL_API BOOL BringWindowToTop(HWND hwnd);

// Focus and activation (per thread; the foreground window is one for the process).
KPL_API HWND SetFocus(HWND hwnd);
KPL_API HWND GetFocus();
KPL_API HWND SetActiveWindow(HWND hwnd);
KPL_API HWND GetActiveWindow();
KPL_API BOOL SetForegroundWindow(HWND hwnd);
KPL_API HWND GetForegroundWindow();
KPL_API BOOL AllowSetForegroundWindow(DWORD processId);
KPL_API HWND GetCapture();
KPL_API HWND SetCapture(HWND hwnd);
KPL_API BOOL ReleaseCapture();

// Painting: a window marked invalid gets WM_PAINT when its queue is otherwise empty (see above).
KPL_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
KPL_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
KPL_API BOOL UpdateWindow(HWND hwnd);
KPL_API BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
KPL_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);

// Timers. WM_TIMER is queued when the platform clock passes the due time; at most one per timer is pending,
// and the next is due `elapseMs` after it was taken. A window timer's id is the one given; a timer without a
// window gets a new id. 0 on failure (no such window, another thread's window, an injected fault "SetTimer").
KPL_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
KPL_API BOOL KillTimer(HWND hwnd, UINT_PTR id);
}

#define RegisterClassEx RegisterClassExW
#define RegisterClass RegisterClassW
#define UnregisterClass UnregisterClassW
#define GetClassInfoEx GetClassInfoExW
#define GetClassName GetClassNameW
#define CreateWindowEx CreateWindowExW
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, l)
#define CreateWindow CreateWindowW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define CallWindowProc CallWindowProcW
#define DefWindowProc DefWindowProcW
