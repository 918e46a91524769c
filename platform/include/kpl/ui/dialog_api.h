// Dialogs of the Win32 subset: creation from templates (resources or memory), modal runs, the dialog
// procedure, the dialog manager's keyboard handling and the item helpers.
//
// A dialog is a window of class "#32770" (or of the class its template names) whose window procedure is
// DefDlgProcW: it calls the dialog procedure (DWLP_DLGPROC) first and does the default processing when that
// answers FALSE. Its items are created from the template in order (the tab order), each of the class its
// template gives; sizes and positions are converted from dialog units with the dialog's base units (8 x
// 16 here, so one unit is 2 pixels each way). Then WM_INITDIALOG; TRUE puts the focus on the first tab stop.
//
// A modal dialog disables its owner and runs a modal loop on the calling thread until EndDialog (or WM_QUIT,
// which ends it with -1 and is posted again). The loop hands the dialog to the UI driver (kpl/test/driver.h);
// without a driver the dialog gets an Escape at once (IDCANCEL), and the run is journaled.
#pragma once
#include "kpl/base/types.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/messages.h"
#include "kpl/ui/window.h"

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#ifndef DS_SETFONT
#define DS_SETFONT 0x40L
#endif
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Standard command ids.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDC_STATIC (-1)

// Dialog messages.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define WC_DIALOGW u"#32770"
#define WC_DIALOG WC_DIALOGW

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#pragma pack(push, 2)
// The fixed header of a standard template (18 bytes); the variable fields follow (kpl/res/dlgtemplate.h).
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE;
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef LPCDLGTEMPLATEW LPCDLGTEMPLATE;

extern "C" {
// Modeless dialogs from the RT_DIALOG resource `name` of `instance`, or from template bytes in memory (a
// standard or extended template; the bytes of a global memory block or of a resource are read within that
// block). Null on failure: no such template, a template that cannot be read (ERROR_INVALID_DATA), an item of
// an unknown class, WM_INITDIALOG handling that destroyed it, an injected fault ("CreateDialogIndirectParamW").
KPL_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
KPL_API HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                        DLGPROC proc, LPARAM param);
// Modal dialogs: the EndDialog result, -1 when it could not be made (or on an injected fault
// "DialogBoxIndirectParamW") or after WM_QUIT.
KPL_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param);
KPL_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                        DLGPROC proc, LPARAM param);
// Ends a modal dialog with `result` once its loop regains control; a modeless one is only hidden.
KPL_API BOOL EndDialog(HWND dialog, INT_PTR result);
KPL_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Handles a message meant for the dialog or one of its controls, as the dialog manager does: Tab and Shift+Tab
// move between tab stops, arrows inside a group, Enter presses the focused or default button, Escape sends
// IDCANCEL; other messages are dispatched. FALSE for messages of other windows.
KPL_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
KPL_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
KPL_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
KPL_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
KPL_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
KPL_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
KPL_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The item's text as a number (leading and trailing blanks allowed); 0 with *translated FALSE when it is none
// or out of range.
KPL_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
KPL_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
KPL_API UINT IsDlgButtonChecked(HWND dialog, int id);
KPL_API BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// Dialog units to pixels with the dialog's base units.
KPL_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The system's dialog base units: MAKELONG(8, 16).
KPL_API LONG GetDialogBaseUnits();
}

#define CreateDialogParam CreateDialogParamW
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define DialogBoxParam DialogBoxParamW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define SendDlgItemMessage SendDlgItemMessageW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define CreateDialogW(i, n, p, f) CreateDialogParamW(i, n, p, f, 0)
#define CreateDialogIndirectW(i, t, p, f) CreateDialogIndirectParamW(i, t, p, f, 0)
#define DialogBoxW(i, n, p, f) DialogBoxParamW(i, n, p, f, 0)
#define DialogBoxIndirectW(i, t, p, f) DialogBoxIndirectParamW(i, t, p, f, 0)
#define CreateDialog CreateDialogW
#define CreateDialogIndirect CreateDialogIndirectW
#define DialogBox DialogBoxW
#define DialogBoxIndirect DialogBoxIndirectW
