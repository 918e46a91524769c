// Focus, activation, foreground and capture: who holds them, and what happens when windows go away.
#pragma once
#include "kpl/ui/window.h"

namespace kpl::ui {

// Forgets a window that no longer exists wherever it is the focus, active, foreground or capture window.
void ForgetWindowFocus(HWND hwnd);
// Takes the focus away (WM_KILLFOCUS) when it is on the window or inside it.
void DropFocusInside(HWND hwnd);

}  // namespace kpl::ui
