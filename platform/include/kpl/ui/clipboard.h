// The clipboard (one for the process) and the global memory blocks it and in-memory dialog templates use.
//
// A global memory block is a 32-bit handle of the kernel handle table; GlobalLock answers its bytes, which stay
// where they are until GlobalFree. SetClipboardData takes over the block it is given; GetClipboardData answers
// a block that the clipboard owns (valid until the clipboard is emptied or the data replaced).
#pragma once
#include <string_view>

#include "kpl/base/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define CF_TEXT 1
#define CF_UNICODETEXT 13

#define ERROR_CLIPBOARD_NOT_OPEN 1418L

extern "C" {
// Null on an injected fault ("GlobalAlloc") or when memory runs out (ERROR_NOT_ENOUGH_MEMORY).
KPL_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
KPL_API LPVOID GlobalLock(HGLOBAL memory);
// FALSE once the lock count is back at 0 (with NO_ERROR as the last error), as on Windows.
KPL_API BOOL GlobalUnlock(HGLOBAL memory);
KPL_API SIZE_T GlobalSize(HGLOBAL memory);
// Null on success; the handle itself when it is unknown.
KPL_API HGLOBAL GlobalFree(HGLOBAL memory);

// One window (or none) opens the clipboard at a time; FALSE while another has it open.
KPL_API BOOL OpenClipboard(HWND owner);
KPL_API BOOL CloseClipboard();
KPL_API BOOL EmptyClipboard();
KPL_API HWND GetOpenClipboardWindow();
// CF_TEXT is offered whenever CF_UNICODETEXT is there, and the other way round (converted through CP_ACP).
KPL_API BOOL IsClipboardFormatAvailable(UINT format);
KPL_API HANDLE GetClipboardData(UINT format);
// The clipboard must be open; the block is the clipboard's from then on.
KPL_API HANDLE SetClipboardData(UINT format, HANDLE memory);
}

namespace kpl::ui {
// Puts text on the clipboard (the UI driver's paste, tests).
KPL_API void SetClipboardText(std::u16string_view text);
}  // namespace kpl::ui
