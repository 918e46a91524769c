// Push buttons, check boxes, radio buttons and group boxes: check states, clicks, BN_CLICKED, radio groups.
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/input.h"
#include "controls/control_util.h"

namespace kpl::ui::controls {
namespace {

// Handles buttons of every type in one window procedure, with the type taken from the style at the
// time of each message. Mouse and space bar set the pushed flag and, on release, end in Click, as
// BM_CLICK does directly. Click changes the check state of the automatic types and then notifies
// the parent. The check state itself is not in this struct but is reached through CheckState and
// SetCheckState, while the struct holds the highlight, the held space bar and the image handles.
struct ButtonState final : ControlState {
  bool pushed = false;     // highlighted (BM_SETSTATE, mouse or space bar held)
  bool spaceDown = false;
  HANDLE bitmap = nullptr;
  HICON icon = nullptr;
};

DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheckBox(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// The siblings of an auto radio button's group: from the nearest WS_GROUP window at or before it up to the
// next WS_GROUP window.
void UncheckGroupSiblings(HWND button) {
  HWND first = button;
  // Goes back to the window that starts the group, or to the first sibling if none has WS_GROUP.
  // With A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, `first` is A; A and B are unchecked
  // and the walk ends at D.
  while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
    HWND previous = GetWindow(first, GW_HWNDPREV);
    if (!previous) break;
    first = previous;
  }
  for (HWND sibling = first; sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    if (sibling != first && (GetWindowLongW(sibling, GWL_STYLE) & WS_GROUP)) break;
    // The type bits mean something else in other window classes, so the sibling must also answer
    // WM_GETDLGCODE as a radio button before it gets BM_SETCHECK.
    if (sibling != button && (StyleOf(sibling) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
        SendMessageW(sibling, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
      SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Acts as a user's click. Only the automatic types change their own state; for BS_CHECKBOX,
// BS_3STATE and BS_RADIOBUTTON the parent has to do so when it gets BN_CLICKED. The notification
// comes last, so its handler reads the new state.
void Click(HWND hwnd) {
  if (!IsWindowEnabled(hwnd)) return;
  DWORD type = TypeOf(hwnd);
  if (type == BS_GROUPBOX) return;
  if (type == BS_AUTOCHECKBOX) {
    SendMessageW(hwnd, BM_SETCHECK, CheckState(hwnd) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (type == BS_AUTO3STATE) {
    // The cycle is unchecked, checked, indeterminate and back to unchecked.
    int next = CheckState(hwnd) == BST_UNCHECKED ? BST_CHECKED
               : CheckState(hwnd) == BST_CHECKED ? BST_INDETERMINATE
                                                  : BST_UNCHECKED;
    SendMessageW(hwnd, BM_SETCHECK, static_cast<WPARAM>(next), 0);
  } else if (type == BS_AUTORADIOBUTTON) {
    SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    // Only a click clears the rest of the group; BM_SETCHECK alone leaves the siblings as they
    // are.
    UncheckGroupSiblings(hwnd);
  }
  NotifyCommand(hwnd, BN_CLICKED);
}

LRESULT DialogCode(HWND hwnd) {
  DWORD type = TypeOf(hwnd);
  if (type == BS_GROUPBOX) return DLGC_STATIC;
  if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (IsCheckBox(type)) return DLGC_BUTTON;
  return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK:
      return IsRadio(TypeOf(hwnd)) || IsCheckBox(TypeOf(hwnd)) ? CheckState(hwnd) : BST_UNCHECKED;
    case BM_SETCHECK: {
      DWORD type = TypeOf(hwnd);
      if (!IsRadio(type) && !IsCheckBox(type)) return 0;
      int state = static_cast<int>(wParam);
      // Only three-state types can hold the indeterminate state, so 2 becomes 1 on a plain check
      // box. The next line turns other nonzero values, such as 5, into checked.
      if (state == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) state = BST_CHECKED;
      if (state != BST_UNCHECKED && state != BST_INDETERMINATE) state = state ? BST_CHECKED : BST_UNCHECKED;
      SetCheckState(hwnd, state);
      return 0;
    }
    case BM_GETSTATE: {
      LRESULT state = SendMessageW(hwnd, BM_GETCHECK, 0, 0);
      if (StateOf<ButtonState>(hwnd).pushed) state |= BST_PUSHED;
      if (GetFocus() == hwnd) state |= BST_FOCUS;
      return state;
    }
    case BM_SETSTATE:
      StateOf<ButtonState>(hwnd).pushed = wParam != 0;
      return 0;
    case BM_SETSTYLE: {
      // Only the low word, which holds the button styles, is replaced; WS_ bits such as WS_GROUP
      // and WS_VISIBLE stay.
      DWORD style = (StyleOf(hwnd) & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
      return 0;
    }
    case BM_CLICK:
      Click(hwnd);
      return 0;
    case BM_SETIMAGE: {
      ButtonState& state = StateOf<ButtonState>(hwnd);
      HANDLE* slot = wParam == IMAGE_ICON ? reinterpret_cast<HANDLE*>(&state.icon) : &state.bitmap;
      if (wParam != IMAGE_ICON && wParam != IMAGE_BITMAP) return 0;
      // The old handle goes back to the caller and is not destroyed here.
      HANDLE previous = *slot;
      *slot = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE: {
      ButtonState& state = StateOf<ButtonState>(hwnd);
      if (wParam == IMAGE_ICON) return reinterpret_cast<LRESULT>(state.icon);
      if (wParam == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(state.bitmap);
      return 0;
    }
    case WM_GETDLGCODE:
      return DialogCode(hwnd);
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click. It
    // counts as a press here, or the second click would be lost.
    case WM_LBUTTONDBLCLK:
      StateOf<ButtonState>(hwnd).pushed = true;
      return 0;
    case WM_LBUTTONUP: {
      ButtonState& state = StateOf<ButtonState>(hwnd);
      if (!state.pushed) return 0;
      // Cleared before the click, so a BN_CLICKED handler no longer sees the button as pushed.
      state.pushed = false;
      RECT client{};
      GetClientRect(hwnd, &client);
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (PtInRect(&client, at)) Click(hwnd);  // released outside: no click
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) StateOf<ButtonState>(hwnd).spaceDown = StateOf<ButtonState>(hwnd).pushed = true;
      return 0;
    case WM_KEYUP:
      // A release counts only if the press came to this button too; a space bar pressed while
      // another window had the focus does not click.
      if (wParam == VK_SPACE && StateOf<ButtonState>(hwnd).spaceDown) {
        StateOf<ButtonState>(hwnd).spaceDown = StateOf<ButtonState>(hwnd).pushed = false;
        Click(hwnd);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kButton({WC_BUTTONW, &ButtonProc, CS_DBLCLKS, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls
