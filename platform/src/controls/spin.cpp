// The up-down control: SpinModel behind the msctls_updown32 class's messages, with its buddy window.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kpl/ui/dialog_api.h"
#include "kpl/ui/input.h"
#include "controls/control_util.h"
#include "controls/spin_model.h"

namespace kpl::ui::controls {
namespace {

struct SpinState final : ControlState {
  SpinModel model;
  HWND buddy = nullptr;
  int base = 10;
  // The low end is above the high end here, so the up arrow counts down until another range is
  // set.
  SpinState() { model.SetRange(100, 0); }  // the control's range before anyone sets one
  void DumpState(std::u16string& line) const override {
    line += u" range=" + Decimal(model.low()) + u".." + Decimal(model.high()) + u" pos=" + Decimal(model.position());
  }
};

// The buddy's text for a position: decimal with ',' between thousands (unless UDS_NOTHOUSANDS), or
// hexadecimal.
std::u16string FormatPosition(int32_t position, int base, bool thousands) {
  if (base == 16) {
    char buffer[16];
    // At least four digits are shown, so 26 becomes 0x001A.
    snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(position));
    return std::u16string(buffer, buffer + strlen(buffer));
  }
  // Widened before the sign is dropped, because the lowest int32_t has no positive counterpart in
  // 32 bits.
  std::u16string digits = Decimal(position < 0 ? -static_cast<int64_t>(position) : position);
  // Commas go in from the right, so positions further left stay valid: "1234567" becomes
  // "1234,567", then "1,234,567". The sign is added afterwards, so it is not counted as a digit.
  if (thousands)
    for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, u',');
  return position < 0 ? u"-" + digits : digits;
}

// The buddy's text as a number; none when it is not one.
std::optional<int64_t> ParsePosition(std::u16string_view text, int base) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  bool negative = !text.empty() && text.front() == u'-';
  if (negative) text.remove_prefix(1);
  // The prefix is dropped only when something follows it; "0x" alone then fails at the 'x'.
  if (base == 16 && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char16_t c : text) {
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else if (c == u',' && base == 10)
      continue;
    else
      return std::nullopt;
    value = value * base + digit;
    // Stopping here keeps the 64-bit value from overflowing on long text. The limit is one above
    // INT32_MAX so that -2147483648 can be read; ReadPosition's range check turns away the
    // positive 2147483648.
    if (value > INT32_MAX + 1LL) return std::nullopt;
  }
  return negative ? -value : value;
}

void ShowInBuddy(HWND hwnd, SpinState& state) {
  DWORD style = StyleOf(hwnd);
  // Writes only when the style asks for it and the buddy window still exists, since the stored
  // handle can outlive its window.
  if (!(style & UDS_SETBUDDYINT) || !state.buddy || !IsWindow(state.buddy)) return;
  std::u16string text = FormatPosition(state.model.position(), state.base, !(style & UDS_NOTHOUSANDS));
  SetWindowTextW(state.buddy, text.c_str());
}

// The position, first taken from the buddy's text when it shows one; `error` tells whether the text was no
// number in the range.
int32_t ReadPosition(HWND hwnd, bool* error) {
  SpinState& state = StateOf<SpinState>(hwnd);
  bool failed = false;
  // Without a usable buddy the model's position is the answer, and that counts as no error.
  if ((StyleOf(hwnd) & UDS_SETBUDDYINT) && state.buddy && IsWindow(state.buddy)) {
    std::optional<int64_t> value = ParsePosition(TextOf(state.buddy), state.base);
    int64_t bottom = std::min(state.model.low(), state.model.high());
    int64_t top = std::max(state.model.low(), state.model.high());
    // Text outside the range is refused rather than clamped: with 0..100, "250" sets the error and
    // leaves the model's old position as the answer.
    if (value && *value >= bottom && *value <= top)
      state.model.SetPosition(*value);
    else
      failed = true;
  }
  if (error) *error = failed;
  return state.model.position();
}

// Asks the parent about a proposed step: UDN_DELTAPOS; a non-zero answer keeps the position.
bool ParentKeeps(HWND hwnd, int32_t position, int32_t delta) {
  NMUPDOWN info{};
  info.iPos = position;
  info.iDelta = delta;
  // NotifyParent returns the parent's answer, which the model takes as a veto before it changes
  // anything.
  return NotifyParent(hwnd, info.hdr, UDN_DELTAPOS) != 0;
}

void AfterStep(HWND hwnd, const SpinModel::StepResult& step) {
  // A vetoed step, or one against the end of the range without wrapping, leaves the buddy's text
  // as it is.
  if (step.moved) ShowInBuddy(hwnd, StateOf<SpinState>(hwnd));
}

void Press(HWND hwnd, bool up) {
  SpinState& state = StateOf<SpinState>(hwnd);
  ReadPosition(hwnd, nullptr);  // a value typed into the buddy is where the step starts
  // The model reaches the parent only through this callback, so it needs no window itself.
  auto ask = [hwnd](int32_t position, int32_t delta) { return ParentKeeps(hwnd, position, delta); };
  AfterStep(hwnd, state.model.Press(up, NowMs(), ask));
}

// Whether a point of the client area lies on the "up" arrow.
bool OnUpArrow(HWND hwnd, LPARAM point) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // Side by side, the right half is "up"; stacked, the top half is. In a client area 40 wide, x =
  // 20 already counts as up.
  if (StyleOf(hwnd) & UDS_HORZ) return GET_X_LPARAM(point) >= (client.right - client.left) / 2;
  return GET_Y_LPARAM(point) < (client.bottom - client.top) / 2;
}

LRESULT CALLBACK SpinProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      SpinState& state = StateOf<SpinState>(hwnd);
      // The buddy is picked once, at creation, as the window just before this one in the Z order;
      // so the buddy has to be created first.
      if (StyleOf(hwnd) & UDS_AUTOBUDDY) state.buddy = GetWindow(hwnd, GW_HWNDPREV);
      break;
    }
    case UDM_SETRANGE:
      // The low word holds the upper end and the high word the lower end, both signed 16-bit;
      // UDM_GETRANGE packs its answer the same way. UDM_SETRANGE32 instead passes low in wParam
      // and high in lParam.
      StateOf<SpinState>(hwnd).model.SetRange(static_cast<SHORT>(HIWORD(lParam)), static_cast<SHORT>(LOWORD(lParam)));
      return 0;
    case UDM_GETRANGE: {
      SpinModel& model = StateOf<SpinState>(hwnd).model;
      return MAKELONG(static_cast<SHORT>(model.high()), static_cast<SHORT>(model.low()));
    }
    case UDM_SETRANGE32:
      StateOf<SpinState>(hwnd).model.SetRange(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      return 0;
    case UDM_GETRANGE32: {
      SpinModel& model = StateOf<SpinState>(hwnd).model;
      if (wParam) *reinterpret_cast<int*>(wParam) = model.low();
      if (lParam) *reinterpret_cast<int*>(lParam) = model.high();
      return 0;
    }
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      SpinState& state = StateOf<SpinState>(hwnd);
      // Only the low word counts for UDM_SETPOS, read as signed, so 0xFFFF means -1.
      int64_t position = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int32_t>(lParam);
      int32_t previous = state.model.SetPosition(position);
      // Shows the position after the model has clamped it, which can differ from the one passed
      // in.
      ShowInBuddy(hwnd, state);
      return message == UDM_SETPOS ? static_cast<SHORT>(previous) : previous;
    }
    case UDM_GETPOS: {
      bool error = false;
      int32_t position = ReadPosition(hwnd, &error);
      // The high word is the error flag, the low word the position cut to 16 bits.
      return MAKELONG(static_cast<SHORT>(position), error ? 1 : 0);
    }
    case UDM_GETPOS32: {
      bool error = false;
      int32_t position = ReadPosition(hwnd, &error);
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
      return position;
    }
    case UDM_SETBUDDY: {
      SpinState& state = StateOf<SpinState>(hwnd);
      HWND previous = state.buddy;
      state.buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(StateOf<SpinState>(hwnd).buddy);
    case UDM_SETACCEL: {
      auto* table = reinterpret_cast<const UDACCEL*>(lParam);
      // The count is checked before any entry is read, because it decides how far the caller's
      // table is read.
      if (!table || wParam == 0 || wParam > 1024) return FALSE;
      std::vector<SpinAccel> accels;
      for (WPARAM i = 0; i < wParam; ++i) accels.push_back(SpinAccel{table[i].nSec, table[i].nInc});
      // The model refuses a table with a zero increment and keeps its old one.
      return StateOf<SpinState>(hwnd).model.SetAccelerators(std::move(accels)) ? TRUE : FALSE;
    }
    case UDM_GETACCEL: {
      const std::vector<SpinAccel>& accels = StateOf<SpinState>(hwnd).model.accelerators();
      auto* table = reinterpret_cast<UDACCEL*>(lParam);
      // Copies no more than the caller has room for but answers the full count, so a call with a
      // null table can ask for the size.
      for (size_t i = 0; table && i < accels.size() && i < wParam; ++i) table[i] = UDACCEL{accels[i].seconds, accels[i].increment};
      return static_cast<LRESULT>(accels.size());
    }
    case UDM_SETBASE: {
      // Any other base answers 0 and changes nothing.
      if (wParam != 10 && wParam != 16) return 0;
      SpinState& state = StateOf<SpinState>(hwnd);
      int previous = state.base;
      state.base = static_cast<int>(wParam);
      // The buddy's text must be rewritten in the new base, or the next ReadPosition would parse
      // the old digits wrongly.
      ShowInBuddy(hwnd, state);
      return previous;
    }
    case UDM_GETBASE:
      return StateOf<SpinState>(hwnd).base;
    case WM_LBUTTONDOWN:
    // The second click of a quick pair counts as a press of its own.
    case WM_LBUTTONDBLCLK:
      if (IsWindowEnabled(hwnd)) {
        // The style is copied into the model before the step; timer repeats of this press then use
        // the same setting.
        StateOf<SpinState>(hwnd).model.SetWrap((StyleOf(hwnd) & UDS_WRAP) != 0);
        Press(hwnd, OnUpArrow(hwnd, lParam));
      }
      return 0;
    case WM_TIMER:
      if (wParam == KPL_UPDOWN_REPEAT_TIMER) {
        SpinState& state = StateOf<SpinState>(hwnd);
        auto ask = [hwnd](int32_t position, int32_t delta) { return ParentKeeps(hwnd, position, delta); };
        // Repeat steps only while the button is held, and from the model's own position: unlike
        // Press, it does not read the buddy's text again.
        AfterStep(hwnd, state.model.Repeat(NowMs(), ask));
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      StateOf<SpinState>(hwnd).model.Release();
      return 0;
    case WM_KEYDOWN:
      if ((wParam == VK_UP || wParam == VK_DOWN) && (StyleOf(hwnd) & UDS_ARROWKEYS) && IsWindowEnabled(hwnd)) {
        StateOf<SpinState>(hwnd).model.SetWrap((StyleOf(hwnd) & UDS_WRAP) != 0);
        // Each key message starts a new hold time, so a key kept down steps by the increment for 0
        // seconds, 1 in the default table, and does not speed up.
        Press(hwnd, wParam == VK_UP);
        StateOf<SpinState>(hwnd).model.Release();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kSpin({UPDOWN_CLASSW, &SpinProc, 0, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls
