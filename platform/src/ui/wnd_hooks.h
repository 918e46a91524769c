// The class library's hooks into the window manager (defined with CWnd).
#pragma once
#include "ui/window_table.h"

namespace kpl::ui {

// The object that asked the calling thread to create a window (CWnd::CreateEx, dialogs), handed over once to
// the next window created; null when none waits.
CWnd* TakeWindowBeingCreated();
void SetWindowBeingCreated(CWnd* object);
// Under TableLock(): unties the record's permanent object from the window (the object's m_hWnd becomes null).
void DetachObjectLocked(WindowRecord& record);
// The window procedure of windows that class-library objects took over.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the object's message map handles the message (WM_PAINT decides whether paints are made for it).
bool ObjectHandles(CWnd* object, UINT message);

}  // namespace kpl::ui
