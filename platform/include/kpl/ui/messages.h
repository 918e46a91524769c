// Window messages, notification codes and the per-thread message queues.
//
// Every thread that creates a window, or asks for its messages, has a queue. A message posted to a window goes
// to the queue of the window's thread and is dispatched there, in the order of posting. A message sent to a
// window of the calling thread runs at once; one sent to a window of another thread waits until that thread
// takes messages (GetMessageW, PeekMessageW, MsgWaitForMultipleObjects, a modal loop, or its own SendMessageW
// to another thread), and the sender keeps serving messages sent to it meanwhile. When the receiving thread
// ends first, the send answers 0.
//
// WM_PAINT and WM_TIMER are made when the queue holds nothing else: WM_PAINT for a window marked invalid
// (only windows whose class paints: see kpl/ui/window.h), WM_TIMER when the platform clock has passed a
// timer's due time (at most one pending per timer).
#pragma once
#include "kpl/base/types.h"
#include "kpl/ui/geometry.h"

// ---- window messages -----------------------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
// Class-library messages.
#define WM_SIZEPARENT 0x0361
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_COMMANDHELP 0x0365
#define WM_KICKIDLE 0x036A
#define WM_USER 0x0400
#define WM_APP 0x8000
// Messages of RegisterWindowMessageW come from this range.
#define WM_REGISTERED_FIRST 0xC000

// WM_SIZE types.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Key and button flags of mouse messages (wParam).
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// WM_SETCURSOR hit-test value of the client area.
#define HTCLIENT 1

// ---- notifications -----------------------------------------------------------------------------------------
// WM_COMMAND: LOWORD(wParam) the control id, HIWORD(wParam) the code, lParam the control's window.
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
#define STN_CLICKED 0

// WM_NOTIFY: wParam the control id, lParam an NMHDR (or a structure that starts with one).
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

#define NM_FIRST 0u
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)

// ---- the queue -----------------------------------------------------------------------------------------------
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // the tick count when it was posted
  POINT pt;    // the cursor position when it was posted
} MSG, *PMSG, *LPMSG;

typedef DWORD_PTR* PDWORD_PTR;
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// PeekMessageW options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Wake masks of MsgWaitForMultipleObjects.
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define QS_ALLPOSTMESSAGE 0x0100
// MsgWaitForMultipleObjectsEx flags.
#define MWMO_WAITALL 0x0001
#define MWMO_INPUTAVAILABLE 0x0004

// SendMessageTimeoutW options.
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

extern "C" {
// Takes the next message of the calling thread (sent messages run first, inside the call), waiting for one;
// `hwnd` (that window and its children) and `first`..`last` filter (0, 0: everything). Answers 0 for
// WM_QUIT, -1 for a filter window that is no window, else nonzero.
KPL_API BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last);
// As GetMessageW without waiting: FALSE when nothing matches. PM_REMOVE takes the message.
KPL_API BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Waits until the thread's queue has input (sent messages are run).
KPL_API BOOL WaitMessage();
// Posts WM_CHAR for a key-down of a key that types a character; TRUE when it did.
KPL_API BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of msg->hwnd (a WM_TIMER with a timer procedure in lParam calls that instead) and
// answers its result. A thread message (no window) answers 0.
KPL_API LRESULT DispatchMessageW(const MSG* msg);
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist. A null window posts to the
// calling thread.
KPL_API BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue (it has made no window and asked for no
// message yet) or has ended.
KPL_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT with the exit code comes after every message already posted.
KPL_API void PostQuitMessage(int exitCode);
// The window procedure's answer; 0 when the window does not exist (ERROR_INVALID_WINDOW_HANDLE), was destroyed
// before the message ran, or its thread ended.
KPL_API LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessageW, giving up after `timeoutMs` on the platform clock; 0 on time-out (ERROR_TIMEOUT) or
// failure, nonzero with *result set otherwise.
KPL_API LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                    UINT timeoutMs, PDWORD_PTR result);
// Posts for a window of another thread; sends at once for one of the calling thread.
KPL_API BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// TRUE while the calling thread runs a message sent from another thread.
KPL_API BOOL InSendMessage();
// Waits for any (or, with waitAll, all) of the handles, or for input of the kinds in `wakeMask` in the
// calling thread's queue: WAIT_OBJECT_0 + i for handle i, WAIT_OBJECT_0 + count for input, WAIT_TIMEOUT or
// WAIT_FAILED. Messages sent from other threads are run while it waits.
KPL_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                        DWORD wakeMask);
KPL_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                          DWORD flags);
// The kinds of input waiting in the queue (low word) ; the high word is the same here.
KPL_API DWORD GetQueueStatus(UINT flags);
// The same number for the same name (compared without regard to case), from WM_REGISTERED_FIRST on; 0 for an
// empty name.
KPL_API UINT RegisterWindowMessageW(LPCWSTR name);
// Time and cursor position of the message last taken from the queue.
KPL_API LONG GetMessageTime();
KPL_API DWORD GetMessagePos();
}

#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define RegisterWindowMessage RegisterWindowMessageW
