// Help: the help command, the help messages and HTML Help.
//
// Routing: F1 (a key-down of VK_F1 reaching DefWindowProcW) sends WM_HELP to the window, which the default
// processing passes up to the parent (or owner) until someone handles it. The help command ID_HELP (and a
// dialog's Help button IDHELP) goes through the dialog's map to the application's; CWinApp::OnHelp asks the
// window for its context with WM_COMMANDHELP, and a dialog answers with its template id + HID_BASE_RESOURCE,
// which CWinApp opens in the application's help file.
//
// HtmlHelpW opens nothing: it journals the call (category "help": file, command, data) and answers a hidden
// window of the platform when the help file exists (the part before "::" or ">"), else null; an injected fault
// ("HtmlHelpW") makes it answer null without journaling.
#pragma once
#include "kpl/base/types.h"
#include "kpl/ui/geometry.h"

#define ID_HELP 0xE146
#define ID_CONTEXT_HELP 0xE145
#define ID_DEFAULT_HELP 0xE147
#define HID_BASE_COMMAND 0x00010000UL
#define HID_BASE_RESOURCE 0x00020000UL
#define HID_BASE_PROMPT 0x00030000UL

// WinHelp commands.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_FINDER 0x000B
// HTML Help commands.
#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;   // HELPINFO_WINDOW
  int iCtrlId;        // the id of the window that had the focus
  HANDLE hItemHandle; // that window
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;

extern "C" {
KPL_API HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
}
#define HtmlHelp HtmlHelpW
