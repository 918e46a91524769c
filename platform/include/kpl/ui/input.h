// Keyboard and cursor state of the headless display.
//
// The key state is one table for the process (256 virtual keys; high bit down, low bit toggled). It changes
// when key and mouse-button messages are taken from a queue, and by SetKeyboardState (how tests and the UI
// driver hold Shift or Control). The cursor is a position on the 1280 x 1024 screen that the UI driver moves
// with its clicks; SetCursor records the shape.
#pragma once
#include "kpl/base/types.h"
#include "kpl/ui/geometry.h"

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F10 0x79
#define VK_NUMLOCK 0x90

// System cursors (LoadCursorW with a null instance).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#endif

extern "C" {
// High bit: down; low bit: toggled.
KPL_API SHORT GetKeyState(int virtualKey);
KPL_API SHORT GetAsyncKeyState(int virtualKey);
KPL_API BOOL GetKeyboardState(PBYTE state);
KPL_API BOOL SetKeyboardState(const BYTE* state);
// The characters a key types with the given key state: letters (upper case with Shift or Caps Lock), digits,
// blank, Tab, Enter, Backspace and Escape; 0 for other keys, 1 when one character was written.
KPL_API int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int size, UINT flags);

// The system cursors (IDC_*) with a null instance; null with ERROR_RESOURCE_NAME_NOT_FOUND otherwise.
KPL_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Answers the previous cursor.
KPL_API HCURSOR SetCursor(HCURSOR cursor);
KPL_API HCURSOR GetCursor();
KPL_API BOOL GetCursorPos(LPPOINT point);
KPL_API BOOL SetCursorPos(int x, int y);
}

#define LoadCursor LoadCursorW

namespace kpl::ui {
// The wait-cursor count: BeginWaitCursor and CWaitCursor add one, EndWaitCursor takes one away; the cursor is
// IDC_WAIT while it is above 0. Tests read the count.
KPL_API void DoWaitCursor(int delta);
KPL_API int WaitCursorCount();
}  // namespace kpl::ui
