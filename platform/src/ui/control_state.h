// How a control class plugs into the window core: the contract between the window manager and the controls
// (platform/src/controls).
//
// Registering a class. A control class is a system class: it exists in every process and is found by name
// (case-insensitively) by CreateWindowExW and by dialog templates (items of class ordinal 0x80..0x85 use
// "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"). A file registers its classes with a static
// object:
//
//     namespace {
//     LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
//     const kpl::ui::SystemClassRegistrar kButton({u"BUTTON", &ButtonProc, CS_DBLCLKS, 0},
//                                                 kpl::ui::ClassPrecedence::Full);
//     }
//
// The window core ships Basic procedures for the system controls (text, check state, item lists: enough for
// dialogs and the UI driver, platform/src/ui/basic_controls.cpp). A Full registration replaces the Basic one of
// the same name whatever the order of static initialisation; two Full registrations of one name are a
// programming error (the second is journaled and ignored).
//
// Keeping state. The window record holds the common state (text, styles, check state, rectangle, font) that
// the Win32 calls read and write; everything else a control keeps goes into a ControlState object of its own
// class, stored in the window record (SetControlState, usually on WM_NCCREATE or WM_CREATE) and deleted with
// the record after WM_NCDESTROY. Only the window's thread may touch it (from its window procedure), so no lock
// is needed. DumpState adds the control's part to the window's dump line (selection, items, ranges, ...): keep
// it short, stable and free of handle values.
//
// Window text: WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH reach the record through DefWindowProcW; a control
// that wants to react to a new text handles WM_SETTEXT and calls DefWindowProcW to store it. The check state of
// buttons is the record's (SetCheckState / CheckState) so that the dump and the driver see it. Notifications
// go to the parent with SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)hwnd) or WM_NOTIFY.
#pragma once
#include <memory>
#include <string>

#include "kpl/ui/window.h"

namespace kpl::ui {

class ControlState {
 public:
  virtual ~ControlState() = default;
  // Appends " word=value ..." to the window's dump line. It runs under the window table's lock: read only the
  // object's own members, call no window function.
  virtual void DumpState(std::u16string& line) const { (void)line; }
};

// The window's control state, null when it has none or is no window.
KPL_API ControlState* GetControlState(HWND hwnd);
template <class T>
T* GetControlStateAs(HWND hwnd) {
  return dynamic_cast<T*>(GetControlState(hwnd));
}
// Replaces the window's control state (null removes it); ignored for no window.
KPL_API void SetControlState(HWND hwnd, std::unique_ptr<ControlState> state);

// The check state kept in the window record (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE).
KPL_API int CheckState(HWND hwnd);
KPL_API void SetCheckState(HWND hwnd, int state);

struct SystemClass {
  const char16_t* name;
  WNDPROC proc;
  UINT style;
  int windowExtraBytes;
};

enum class ClassPrecedence { Basic, Full };

KPL_API void RegisterSystemClass(const SystemClass& cls, ClassPrecedence precedence);

struct SystemClassRegistrar {
  SystemClassRegistrar(const SystemClass& cls, ClassPrecedence precedence) { RegisterSystemClass(cls, precedence); }
};

}  // namespace kpl::ui
