// Message boxes.
//
// A message box is a modal dialog made by the platform: the text (static 0xFFFF), an icon for the icon
// styles (static 0x14), and a row of push buttons whose ids are the answers (IDOK, IDCANCEL, ...; Help is
// IDHELP and does not end the box, it sends WM_HELP to the owner). Escape answers IDCANCEL when the box has a
// Cancel button and IDOK for an OK-only box; otherwise it does nothing. The owner is disabled while the box
// runs, on whatever thread.
//
// The UI driver sees it as a modal interaction of kind MessageBox (caption, text, style, default button, help
// id) and answers with a button. Without a driver it answers its default button: MB_DEFBUTTONn when the box has
// that many buttons, else the first. Every box is journaled (category "msgbox") with its answer.
#pragma once
#include "kpl/base/types.h"
#include "kpl/ui/dialog_api.h"

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONMASK 0x000000F0L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L

#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Control ids inside a message box.
#define KPL_MSGBOX_TEXT_ID 0xFFFF
#define KPL_MSGBOX_ICON_ID 0x0014

extern "C" {
// The id of the button that closed the box; 0 for a style the box cannot show (a type above
// MB_CANCELTRYCONTINUE: ERROR_INVALID_PARAMETER). A null caption is "Error".
KPL_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// A beep: journaled (category "msgbox", api "MessageBeep").
KPL_API BOOL MessageBeep(UINT type);
}

#define MessageBox MessageBoxW

// The class library's message box: the application object's DoMessageBox (owner: the active window or the
// main window, caption: the application's name), or a plain box when there is no application object.
// `helpId` is kept for the help button's context.
KPL_API int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
// The same with the text of string resource `promptId` (the resource chain of the current module).
KPL_API int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = (UINT)-1);

namespace kpl::ui {
// Marks a dialog that some code builds as its own message box (a template in memory run with
// DialogBoxIndirectParamW and a dialog procedure of its own) as a message box, so that the UI driver sees it
// as one: kind MessageBox with this style and text (the caption is the dialog's), its default button the
// dialog's default id (DM_GETDEFID). Call it while the dialog initialises (WM_INITDIALOG); a modal run then
// hands the driver a MessageBox interaction, journals it under "msgbox", and without a driver answers the
// default button as a message box does (WM_COMMAND of the default id). FALSE for a window that is no dialog.
KPL_API BOOL MarkDialogAsMessageBox(HWND dialog, UINT style, LPCWSTR text);
}  // namespace kpl::ui
