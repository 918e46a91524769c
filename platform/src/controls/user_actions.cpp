// What a user does with the controls, as the UI driver needs it: holding a spin arrow on the clock, typing an
// IP address field.
#include <string>

#include "kpl/test/clock.h"
#include "kpl/ui/input.h"
#include "controls/control_util.h"

namespace kpl::ui {

void HoldSpinArrow(HWND spin, bool up, int notches, int heldMs) {
  if (!IsWindow(spin) || notches <= 0) return;
  RECT client{};
  GetClientRect(spin, &client);
  int width = client.right - client.left, height = client.bottom - client.top;
  bool horizontal = (controls::StyleOf(spin) & UDS_HORZ) != 0;
  int x = horizontal ? (up ? width * 3 / 4 : width / 4) : width / 2;
  int y = horizontal ? height / 2 : (up ? height / 4 : height * 3 / 4);
  LPARAM at = MAKELPARAM(x, y);
  SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
  int64_t elapsed = 0;
  for (int step = 1; step < notches; ++step) {
    int64_t due = static_cast<int64_t>(heldMs) * step / (notches - 1);
    kpl::test::Clock::advance(due - elapsed);
    elapsed = due;
    SendMessageW(spin, WM_TIMER, KPL_UPDOWN_REPEAT_TIMER, 0);
  }
  SendMessageW(spin, WM_LBUTTONUP, 0, at);
}

void TypeIpField(HWND ip, int field, int value) {
  if (!IsWindow(ip)) return;
  SendMessageW(ip, IPM_SETFOCUS, static_cast<WPARAM>(field), 0);
  if (value < 0) {
    SendMessageW(ip, WM_CHAR, VK_BACK, 1);
  } else {
    for (char16_t digit : controls::Decimal(value)) SendMessageW(ip, WM_CHAR, digit, 1);
  }
  if (GetFocus() == ip)
    SetFocus(nullptr);  // leaving the control completes the field
  else
    SendMessageW(ip, WM_KILLFOCUS, 0, 0);
}

}  // namespace kpl::ui
