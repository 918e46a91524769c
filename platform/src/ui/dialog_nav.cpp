// The dialog manager's keyboard: tab stops, groups, Enter and Escape.
#include <algorithm>
#include <vector>

#include "kpl/ui/control_messages.h"
#include "kpl/ui/input.h"
#include "kpl/ui/msgbox.h"
#include "ui/dialog_build.h"
#include "ui/input_state.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Turns dialog keys into focus moves and button commands. IsDialogMessageW asks the control that
// got the key what it wants for itself, then uses the tab or group search, SendEnter or
// SendEscape, and dispatches what is left. Both searches build a list of windows from current
// styles and walk it with Step, so nothing is cached between calls. Commands go out as WM_COMMAND,
// as if the button had been clicked.
DWORD DialogNavStyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

// The control's own state (a dialog not shown yet still has its tab order).
bool Reachable(HWND hwnd) { return (DialogNavStyleOf(hwnd) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

// The dialog's controls in tab order, descending into child dialogs (WS_EX_CONTROLPARENT).
void Controls(HWND parent, std::vector<HWND>& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    // A container with children is replaced by those children, and a hidden or disabled one drops
    // out with its whole subtree. A container without children is listed as a control itself.
    if ((ExStyleOf(child) & WS_EX_CONTROLPARENT) != 0 && GetWindow(child, GW_CHILD) != nullptr) {
      if (Reachable(child)) Controls(child, out);
    } else {
      out.push_back(child);
    }
  }
}

// The next (or previous) control after `from` in `order` that `accept` takes, wrapping; `from` may be absent.
template <class Accept>
HWND Step(const std::vector<HWND>& order, HWND from, bool previous, Accept accept) {
  if (order.empty()) return nullptr;
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  auto it = std::find(order.begin(), order.end(), from);
  // An absent start is placed so that the first step lands on an end: n - 1 leads to index 0 going
  // forward, 0 leads to n - 1 going back.
  std::ptrdiff_t start = it == order.end() ? (previous ? 0 : n - 1) : it - order.begin();
  for (std::ptrdiff_t i = 1; i <= n; ++i) {
    // The added n keeps the remainder from going negative: with n = 5, start 0 and i = 1
    // backwards, -1 becomes 4. At i = n the start itself is tried last.
    const std::ptrdiff_t index = ((previous ? start - i : start + i) % n + n) % n;
    if (accept(order[static_cast<size_t>(index)])) return order[static_cast<size_t>(index)];
  }
  return nullptr;
}

bool IsPushButton(HWND hwnd) {
  return (SendMessageW(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void SendCommandFrom(HWND dialog, int id, HWND button) {
  if (button != nullptr && !IsWindowEnabled(button)) {
    MessageBeep(MB_OK);  // a disabled button is not pressed
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

void SendEscape(HWND dialog) { SendCommandFrom(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL)); }

void SendEnter(HWND dialog) {
  HWND focus = FocusOfThread(WindowThread(dialog));
  if (focus != nullptr && IsChild(dialog, focus) && IsPushButton(focus)) {
    SendCommandFrom(dialog, GetDlgCtrlID(focus), focus);
    return;
  }
  const LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  // The low word is an id only when the high word says so; otherwise Enter falls to IDOK.
  const int id = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
  SendCommandFrom(dialog, id, GetDlgItem(dialog, id));
}

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> order;
  Controls(dialog, order);
  return Step(order, control, previous != FALSE,
              [](HWND h) { return (DialogNavStyleOf(h) & WS_TABSTOP) != 0 && Reachable(h); });
}

extern "C" HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (control == nullptr || !IsChild(dialog, control)) return GetNextDlgTabItem(dialog, control, previous);
  // The group: from the WS_GROUP control at or before `control` to the one before the next WS_GROUP.
  std::vector<HWND> siblings;
  for (HWND h = GetWindow(control, GW_HWNDFIRST); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) siblings.push_back(h);
  auto self = std::find(siblings.begin(), siblings.end(), control);
  auto first = self;
  while (first != siblings.begin() && (DialogNavStyleOf(*first) & WS_GROUP) == 0) --first;
  // Starting one past `control` keeps its own WS_GROUP from ending the group. With siblings A
  // (WS_GROUP), B, C, D (WS_GROUP), control B gives A, B, C.
  auto last = self + 1;
  while (last != siblings.end() && (DialogNavStyleOf(*last) & WS_GROUP) == 0) ++last;
  const std::vector<HWND> group(first, last);
  // WS_TABSTOP is not asked for here, so arrows reach radio buttons that Tab passes over.
  HWND next = Step(group, control, previous != FALSE, Reachable);
  return next != nullptr ? next : control;
}

extern "C" BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  // FALSE tells the caller to translate and dispatch the message itself; after TRUE it must not.
  if (msg == nullptr || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    const auto code = static_cast<UINT>(SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                                     reinterpret_cast<LPARAM>(msg)));
    const bool wantsAll = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
    switch (msg->wParam) {
      case VK_TAB:
        // Leaving the switch hands the key to the control through the normal dispatch below.
        if ((code & DLGC_WANTTAB) != 0 || wantsAll) break;
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), IsKeyDown(VK_SHIFT) ? TRUE : FALSE))
          SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if ((code & DLGC_WANTARROWS) != 0 || wantsAll) break;
        HWND next = GetNextDlgGroupItem(dialog, GetFocus(), msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        // A group with no other reachable control leaves the focus alone, yet the key is still
        // consumed.
        if (next != nullptr && next != GetFocus()) {
          SetFocus(next);
          // Moving onto an automatic radio button selects it.
          if ((DialogNavStyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
              (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0)
            SendMessageW(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN:
        if (wantsAll) break;
        SendEnter(dialog);
        return TRUE;
      case VK_ESCAPE:
        if (wantsAll) break;
        SendEscape(dialog);
        return TRUE;
      default:
        break;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
