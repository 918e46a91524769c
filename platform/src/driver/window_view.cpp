// A window as the driver sees it: its identity, its controls, and the commands and keys a user gives it.
#include "driver/find_control.h"
#include "kpl/base/journal.h"
#include "kpl/test/driver.h"
#include "ui/dialog_build.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::test {

namespace detail {

// Reads a window's state and acts on it by sending the messages a user's input would cause.
// Controls are looked up by id at each call: a direct child wins, then the children marked
// WS_EX_CONTROLPARENT are searched in depth. Controls on nested pages are found this way, while
// the inner windows of other controls stay out of reach.
HWND FindControl(HWND parent, int id) {
  if (parent == nullptr) return nullptr;
  if (HWND direct = GetDlgItem(parent, id)) return direct;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) == 0) continue;
    if (HWND inside = FindControl(child, id)) return inside;
  }
  return nullptr;
}

}  // namespace detail

bool WindowView::exists() const { return IsWindow(hwnd_) != FALSE; }

UINT WindowView::templateId() const {
  UINT id = 0;
  ui::WithWindow(hwnd_, [&](ui::WindowRecord& r) { id = r.templateId; });
  return id;
}

std::u16string WindowView::caption() const {
  WCHAR text[512] = {};
  // A caption longer than 511 characters is cut, as the buffer also holds the terminator.
  return std::u16string(text, static_cast<size_t>(GetWindowTextW(hwnd_, text, 512)));
}

bool WindowView::has(int id) const { return detail::FindControl(hwnd_, id) != nullptr; }

void WindowView::press(int id) {
  HWND control = detail::FindControl(hwnd_, id);
  if (control == nullptr) {
    // Without a control the id is sent as a menu command would be: notification code 0 and no
    // control handle.
    SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return;
  }
  if (!IsWindowVisible(control) || !IsWindowEnabled(control)) {
    Journal("driver", "press", u"control " + ui::Number(id) + u" is hidden or disabled: not pressed");
    return;
  }
  // Goes to the control's own parent, which for a control on a nested page is the page and not
  // hwnd_.
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void WindowView::escape() { ui::SendEscape(hwnd_); }
void WindowView::enter() { ui::SendEnter(hwnd_); }
std::u16string WindowView::dump() const { return dumpWindow(hwnd_); }

}  // namespace kpl::test
