// The tool bar control's window procedure: buttons and their states, the row layout of kpl/controls/toolbar.h,
// mouse presses and drop-downs, the tool tip of the buttons, and the idle command-update pass of the thread's
// tool bars.
#include <algorithm>
#include <mutex>
#include <set>

#include "kpl/base/ids.h"
#include "kpl/controls/toolbar.h"
#include "controls/control_util.h"
#include "ui/queue.h"

namespace kpl::ui::controls {
namespace {

// Runs a one-row tool bar whose button positions are computed from the button list on each request
// and not stored. ToolBarProc changes the window's ToolBarState, and changes that can move or hide
// buttons end in SyncTools, which rebuilds the tool tip's rectangles. A mouse press goes through
// ButtonAt to ButtonDown, and the release through ButtonUp to a WM_COMMAND for the NotifyTarget.
// Sent messages can run code that changes or destroys the bar, so state is looked up again after a
// send. A process-wide Registry, guarded by its mutex, feeds the idle pass, which serves only the
// current thread's bars.
constexpr int kSeparatorWidth = 8;
constexpr int kArrowWidth = 14;

struct Button {
  int image = 0;
  int command = 0;
  BYTE state = 0;
  BYTE style = 0;
  DWORD_PTR data = 0;
  INT_PTR string = 0;
  bool Separator() const { return (style & TBSTYLE_SEP) != 0; }
};

struct ToolBarState final : ControlState {
  std::vector<Button> buttons;
  SIZE buttonSize{24, 22};
  SIZE bitmapSize{16, 15};
  DWORD extended = 0;
  DWORD controlStyle = 0;
  // Read through NotifyTarget, which falls back to the parent; the result can still be null, so
  // callers test it before sending.
  HWND notify = nullptr;  // TB_SETPARENT; null: the window's parent
  HWND tooltip = nullptr;
  HIMAGELIST images = nullptr;
  // An index into `buttons`, or -1 for none. It is set only by a mouse press; TB_PRESSBUTTON
  // changes the button's flag and leaves this alone.
  int pressed = -1;  // the button held down by the mouse
  // Kept apart from `buttons` because SyncTools must still be able to remove the tool of a button
  // already deleted or hidden.
  std::vector<UINT_PTR> tools;  // the commands with a tool in the tool tip

  // Marks follow the command in a fixed order: an enabled, checked drop-down button with command
  // 101 reads "101v*", the same button disabled "101v-*", and a separator is only "|".
  void DumpState(std::u16string& line) const override {
    line += u" buttons=[";
    for (size_t i = 0; i < buttons.size(); ++i) {
      const Button& b = buttons[i];
      if (i) line += u" ";
      if (b.Separator()) {
        line += u"|";
        continue;
      }
      line += Decimal(b.command);
      if (b.style & TBSTYLE_DROPDOWN) line += u"v";
      if (!(b.state & TBSTATE_ENABLED)) line += u"-";
      if (b.state & TBSTATE_CHECKED) line += u"*";
      if (b.state & TBSTATE_HIDDEN) line += u"h";
    }
    line += u"]";
  }
};

ToolBarState* State(HWND hwnd) { return GetControlStateAs<ToolBarState>(hwnd); }

HWND NotifyTarget(HWND hwnd, const ToolBarState& state) { return state.notify ? state.notify : GetParent(hwnd); }

// Separators are passed over, since their command value is not a real command. With duplicate
// commands the first button wins, so the messages that work by command reach only that one.
int IndexOf(const ToolBarState& state, WPARAM command) {
  for (size_t i = 0; i < state.buttons.size(); ++i)
    if (!state.buttons[i].Separator() && state.buttons[i].command == static_cast<int>(command)) return static_cast<int>(i);
  return -1;
}

int WidthOf(const ToolBarState& state, const Button& b) {
  // Tested before the separator case, so a hidden separator takes no room either.
  if (b.state & TBSTATE_HIDDEN) return 0;
  if (b.Separator()) return kSeparatorWidth;
  // The arrow adds width only when the button and the bar both ask for it: with the default size a
  // drop-down button is 24 + 14 = 38 wide with arrows and 24 without.
  const bool arrow = (b.style & TBSTYLE_DROPDOWN) && (state.extended & TBSTYLE_EX_DRAWDDARROWS);
  return state.buttonSize.cx + (arrow ? kArrowWidth : 0);
}

// Adds up the widths of the buttons before it. With default sizes, in a row of button, separator,
// button, the last one starts at 24 + 8 = 32 and ends at 56. A hidden button gets left equal to
// right. The index must be valid; it is not checked here.
RECT RectOf(const ToolBarState& state, size_t index) {
  int x = 0;
  for (size_t i = 0; i < index; ++i) x += WidthOf(state, state.buttons[i]);
  return RECT{x, 0, x + WidthOf(state, state.buttons[index]), state.buttonSize.cy};
}

// The arrow is the right end of the button: a first button spanning 0 to 38 has its arrow from 24
// to 38. Without an arrow the rectangle is empty, so no x can lie inside it.
RECT ArrowOf(const ToolBarState& state, size_t index) {
  const Button& b = state.buttons[index];
  if (!(b.style & TBSTYLE_DROPDOWN) || !(state.extended & TBSTYLE_EX_DRAWDDARROWS) || (b.state & TBSTATE_HIDDEN))
    return RECT{};
  RECT r = RectOf(state, index);
  r.left = r.right - kArrowWidth;
  return r;
}

SIZE Extent(const ToolBarState& state) {
  LONG width = 0;
  for (const Button& b : state.buttons) width += WidthOf(state, b);
  return SIZE{width, state.buttonSize.cy};
}

int ButtonAt(const ToolBarState& state, POINT p) {
  for (size_t i = 0; i < state.buttons.size(); ++i) {
    const RECT r = RectOf(state, i);
    // Right and bottom edges are outside, so neighbours never overlap: x = 24 belongs to the
    // second button. Hidden buttons have no width and cannot be hit, but separators can, and
    // callers must check for them.
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

// One tool per visible button, with the button's rectangle.
void SyncTools(HWND hwnd) {
  ToolBarState* state = State(hwnd);
  if (!state || !state->tooltip) return;
  const HWND tooltip = state->tooltip;
  // The list is emptied before the first send, so a nested call during the sends does not delete
  // the same tools again.
  const std::vector<UINT_PTR> old = std::exchange(state->tools, {});
  for (UINT_PTR command : old) {
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = hwnd;
    info.uId = command;
    SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  // The deletions may have run other code, so the earlier pointer is not trusted to be still
  // valid.
  state = State(hwnd);
  if (!state) return;
  // The tools are gathered first and added afterwards, so no loop over `buttons` is open while a
  // message is being sent.
  std::vector<TOOLINFOW> tools;
  for (size_t i = 0; i < state->buttons.size(); ++i) {
    const Button& b = state->buttons[i];
    if (b.Separator() || (b.state & TBSTATE_HIDDEN)) continue;
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = hwnd;
    info.uId = static_cast<UINT_PTR>(b.command);
    info.rect = RectOf(*state, i);
    // The tip holds no text of its own; it asks with a notification when it needs one, and the
    // WM_NOTIFY case passes that on.
    info.lpszText = LPSTR_TEXTCALLBACKW;
    tools.push_back(info);
    state->tools.push_back(info.uId);
  }
  for (TOOLINFOW& info : tools) SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// The tools are added without TTF_SUBCLASS, so the tip does not watch the bar's mouse messages
// itself and depends on this relay.
void Relay(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ToolBarState* state = State(hwnd);
  if (!state || !state->tooltip) return;
  MSG msg{hwnd, message, wParam, lParam, 0, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}};
  SendMessageW(state->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// The button's values are copied into the notification before the send, so the receiver does not
// depend on the list staying unchanged. The index must be in range. With no state or no target the
// answer is TBDDRET_DEFAULT.
LRESULT NotifyDropDown(HWND hwnd, int index) {
  ToolBarState* state = State(hwnd);
  if (!state) return TBDDRET_DEFAULT;
  const Button& b = state->buttons[static_cast<size_t>(index)];
  NMTOOLBARW info{};
  info.hdr.hwndFrom = hwnd;
  info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  info.hdr.code = TBN_DROPDOWN;
  info.iItem = b.command;
  info.tbButton = TBBUTTON{b.image, b.command, b.state, b.style, {}, b.data, b.string};
  info.rcButton = RectOf(*state, static_cast<size_t>(index));
  HWND target = NotifyTarget(hwnd, *state);
  return target ? SendMessageW(target, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info)) : TBDDRET_DEFAULT;
}

void ButtonDown(HWND hwnd, POINT p) {
  ToolBarState* state = State(hwnd);
  if (!state) return;
  const int index = ButtonAt(*state, p);
  if (index < 0) return;
  const Button& b = state->buttons[static_cast<size_t>(index)];
  if (b.Separator() || !(b.state & TBSTATE_ENABLED)) return;
  const RECT arrow = ArrowOf(*state, static_cast<size_t>(index));
  const bool onArrow = p.x >= arrow.left && p.x < arrow.right;
  // With arrows drawn only the arrow part opens the drop-down: on a button spanning 0 to 38, x =
  // 10 is an ordinary press and x = 30 drops down. Without drawn arrows the whole button drops
  // down.
  const bool dropDown = (b.style & TBSTYLE_DROPDOWN) && (onArrow || !(state->extended & TBSTYLE_EX_DRAWDDARROWS));
  if (dropDown) {
    // Any other answer ends the click here: the button is not marked as pressed, so the release
    // sends no WM_COMMAND.
    if (NotifyDropDown(hwnd, index) != TBDDRET_TREATPRESSED) return;
    // The parent may have shown a menu or changed the buttons during the notification, so the
    // state is fetched again, the index is checked again, and `b` must not be used below.
    state = State(hwnd);
    if (!state || static_cast<size_t>(index) >= state->buttons.size()) return;
  }
  state->pressed = index;
  state->buttons[static_cast<size_t>(index)].state |= TBSTATE_PRESSED;
}

void ButtonUp(HWND hwnd, POINT p) {
  ToolBarState* state = State(hwnd);
  if (!state || state->pressed < 0) return;
  // The press is over whatever follows, so it is cleared before the checks that can return early.
  const int index = std::exchange(state->pressed, -1);
  if (static_cast<size_t>(index) >= state->buttons.size()) return;
  Button& b = state->buttons[static_cast<size_t>(index)];
  b.state &= ~TBSTATE_PRESSED;
  // Releasing away from the pressed button cancels the click, as does a button disabled while it
  // was held.
  if (ButtonAt(*state, p) != index || !(b.state & TBSTATE_ENABLED)) return;
  // Toggled before the command is sent, so a handler that asks for the check state sees the new
  // one.
  if (b.style & TBSTYLE_CHECK) b.state ^= TBSTATE_CHECKED;
  const int command = b.command;
  // The send comes last because the handler may destroy the bar; nothing here touches the state
  // after it.
  if (HWND target = NotifyTarget(hwnd, *state))
    SendMessageW(target, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

// Shared by the four messages that switch one flag by command. FALSE means that no button has the
// command; setting a flag that is already set still answers TRUE.
BOOL ChangeState(HWND hwnd, WPARAM command, BYTE flag, bool on) {
  ToolBarState& state = StateOf<ToolBarState>(hwnd);
  const int index = IndexOf(state, command);
  if (index < 0) return FALSE;
  Button& b = state.buttons[static_cast<size_t>(index)];
  // Only a real change of visibility moves the buttons. The other flags have no effect on widths,
  // so they do not pay for rebuilding the tools.
  const bool layout = flag == TBSTATE_HIDDEN && ((b.state & TBSTATE_HIDDEN) != 0) != on;
  b.state = on ? static_cast<BYTE>(b.state | flag) : static_cast<BYTE>(b.state & ~flag);
  if (layout) SyncTools(hwnd);
  return TRUE;
}

BOOL InsertButtons(HWND hwnd, size_t at, const TBBUTTON* buttons, size_t count) {
  if (!buttons) return FALSE;
  ToolBarState& state = StateOf<ToolBarState>(hwnd);
  // A position past the end appends: 5 in a bar of 2 buttons becomes 2. Adding `i` to it below
  // keeps the given order.
  at = std::min(at, state.buttons.size());
  for (size_t i = 0; i < count; ++i) {
    const TBBUTTON& t = buttons[i];
    state.buttons.insert(state.buttons.begin() + static_cast<std::ptrdiff_t>(at + i),
                         Button{t.iBitmap, t.idCommand, t.fsState, t.fsStyle, t.dwData, t.iString});
  }
  SyncTools(hwnd);
  return TRUE;
}

// The tool bars of the process, for the idle command-update pass.
struct Registry {
  std::mutex lock;
  std::set<HWND> windows;
};
Registry& TheRegistry() {
  // Never deleted, so windows still being destroyed at process exit find a working mutex and set.
  static auto* registry = new Registry;
  return *registry;
}

// Control bars of the class library update their buttons when their thread's queue goes idle.
void UpdateIdleToolBars() {
  // The handles are copied under the lock and the messages sent after it is released. A handler
  // may create or destroy a tool bar, which takes the same non-recursive mutex and would deadlock.
  std::vector<HWND> mine;
  {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    for (HWND hwnd : TheRegistry().windows)
      if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) mine.push_back(hwnd);
  }
  // An earlier handler may have destroyed a later window in the list; IsWindowVisible then answers
  // FALSE and it is skipped.
  for (HWND hwnd : mine)
    if (IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_IDLEUPDATECMDUI, FALSE, 0);
}
// The constant exists for its initializer, which adds the hook when the module's statics are set
// up.
const bool kIdleHookAdded = (AddIdleHook(&UpdateIdleToolBars), true);

LRESULT CALLBACK ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      {
        std::lock_guard<std::mutex> guard(TheRegistry().lock);
        TheRegistry().windows.insert(hwnd);
      }
      // The style is consulted only at creation; adding it later with TB_SETSTYLE does not create
      // a tip.
      if (StyleOf(hwnd) & TBSTYLE_TOOLTIPS)
        state.tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
      break;
    }
    case WM_DESTROY:
      if (ToolBarState* state = State(hwnd))
        if (HWND tooltip = std::exchange(state->tooltip, nullptr)) DestroyWindow(tooltip);
      break;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> guard(TheRegistry().lock);
      TheRegistry().windows.erase(hwnd);
      break;
    }
    case WM_NOTIFY: {  // the tool tip asks for a button's text: the tool bar's parent answers
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      ToolBarState* state = State(hwnd);
      // Only text requests from the bar's own tip are passed on. The same structure is forwarded,
      // so the parent fills in the tip's copy directly; other notifications end here with 0.
      if (header && state && header->hwndFrom == state->tooltip &&
          (header->code == TTN_GETDISPINFOW || header->code == TTN_GETDISPINFOA)) {
        HWND target = NotifyTarget(hwnd, *state);
        return target ? SendMessageW(target, WM_NOTIFY, wParam, lParam) : 0;
      }
      return 0;
    }
    case TB_ENABLEBUTTON: return ChangeState(hwnd, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON: return ChangeState(hwnd, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON: return ChangeState(hwnd, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON: return ChangeState(hwnd, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      const int index = IndexOf(state, wParam);
      if (index < 0) return 0;
      const BYTE flag = message == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                        : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                        : message == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                                        : TBSTATE_HIDDEN;
      return (state.buttons[static_cast<size_t>(index)].state & flag) != 0;
    }
    case TB_GETSTATE: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      const int index = IndexOf(state, wParam);
      // 0 is a valid state, so an unknown command has to answer -1.
      return index < 0 ? -1 : state.buttons[static_cast<size_t>(index)].state;
    }
    case TB_SETSTATE: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      const int index = IndexOf(state, wParam);
      if (index < 0) return FALSE;
      state.buttons[static_cast<size_t>(index)].state = static_cast<BYTE>(LOWORD(lParam));
      // The whole state was replaced, possibly with TBSTATE_HIDDEN, so the tools are rebuilt
      // without comparing old and new.
      SyncTools(hwnd);
      return TRUE;
    }
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_ADDBUTTONSW:
      return InsertButtons(hwnd, StateOf<ToolBarState>(hwnd).buttons.size(), reinterpret_cast<const TBBUTTON*>(lParam),
                           wParam);
    case TB_INSERTBUTTONW: {
      // Read as signed so that a negative position, such as -1, means append.
      const auto at = static_cast<INT_PTR>(wParam);
      const size_t count = StateOf<ToolBarState>(hwnd).buttons.size();
      return InsertButtons(hwnd, at < 0 ? count : static_cast<size_t>(at), reinterpret_cast<const TBBUTTON*>(lParam), 1);
    }
    case TB_DELETEBUTTON: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      if (wParam >= state.buttons.size()) return FALSE;
      state.buttons.erase(state.buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
      // The deletion shifts later buttons down by one, so a kept index could name a different
      // button; a press in progress is dropped instead.
      state.pressed = -1;
      SyncTools(hwnd);
      return TRUE;
    }
    case TB_GETBUTTON: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      auto* out = reinterpret_cast<TBBUTTON*>(lParam);
      if (wParam >= state.buttons.size() || !out) return FALSE;
      const Button& b = state.buttons[wParam];
      *out = TBBUTTON{b.image, b.command, b.state, b.style, {}, b.data, b.string};
      return TRUE;
    }
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(StateOf<ToolBarState>(hwnd).buttons.size());
    case TB_COMMANDTOINDEX: return IndexOf(StateOf<ToolBarState>(hwnd), wParam);
    case TB_GETITEMRECT:
    case TB_GETRECT: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      // TB_GETRECT names the button by command, TB_GETITEMRECT by position. A hidden button fails
      // in both, and `out` is left untouched.
      const int index = message == TB_GETRECT ? IndexOf(state, wParam) : static_cast<int>(wParam);
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (index < 0 || static_cast<size_t>(index) >= state.buttons.size() || !out ||
          (state.buttons[static_cast<size_t>(index)].state & TBSTATE_HIDDEN))
        return FALSE;
      *out = RectOf(state, static_cast<size_t>(index));
      return TRUE;
    }
    case TB_SETBUTTONSIZE:
    case TB_SETBITMAPSIZE: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      // Sizes are at least 1 in each direction, so a visible button never loses its area.
      const SIZE size{std::max<LONG>(1, LOWORD(lParam)), std::max<LONG>(1, HIWORD(lParam))};
      (message == TB_SETBUTTONSIZE ? state.buttonSize : state.bitmapSize) = size;
      SyncTools(hwnd);
      return TRUE;
    }
    case TB_GETBUTTONSIZE: {
      const SIZE size = StateOf<ToolBarState>(hwnd).buttonSize;
      return MAKELONG(size.cx, size.cy);
    }
    case TB_AUTOSIZE: {
      const SIZE size = Extent(StateOf<ToolBarState>(hwnd));
      SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(StateOf<ToolBarState>(hwnd).tooltip);
    case TB_SETTOOLTIPS:
      StateOf<ToolBarState>(hwnd).tooltip = reinterpret_cast<HWND>(wParam);
      SyncTools(hwnd);
      return 0;
    case TB_SETPARENT:
      // Passing null returns to notifying the window's parent. The answer is the value stored
      // before, null when none was set.
      return reinterpret_cast<LRESULT>(std::exchange(StateOf<ToolBarState>(hwnd).notify, reinterpret_cast<HWND>(wParam)));
    case TB_SETIMAGELIST:
      // The list is only referred to: the previous one goes back to the caller and is not
      // destroyed.
      return reinterpret_cast<LRESULT>(std::exchange(StateOf<ToolBarState>(hwnd).images, reinterpret_cast<HIMAGELIST>(lParam)));
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(StateOf<ToolBarState>(hwnd).images);
    case TB_SETSTYLE: SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(lParam)); return 0;
    case TB_GETSTYLE: return static_cast<LRESULT>(StyleOf(hwnd));
    case TB_HITTEST: {
      auto* point = reinterpret_cast<POINT*>(lParam);
      if (!point) return -1;
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      const int index = ButtonAt(state, *point);
      if (index < 0) return -1;
      return state.buttons[static_cast<size_t>(index)].Separator() ? -index : index;
    }
    case TB_SETEXTENDEDSTYLE: {
      ToolBarState& state = StateOf<ToolBarState>(hwnd);
      const DWORD previous = std::exchange(state.extended, static_cast<DWORD>(lParam));
      // TBSTYLE_EX_DRAWDDARROWS changes the width of drop-down buttons and so shifts everything to
      // their right.
      SyncTools(hwnd);
      return static_cast<LRESULT>(previous);
    }
    case TB_GETEXTENDEDSTYLE: return static_cast<LRESULT>(StateOf<ToolBarState>(hwnd).extended);
    case WM_MOUSEMOVE:
      Relay(hwnd, message, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click; it
    // must count as a press or fast clicking would lose every other one.
    case WM_LBUTTONDBLCLK:
      Relay(hwnd, message, wParam, lParam);
      ButtonDown(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      ButtonUp(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kToolBar({TOOLBARCLASSNAMEW, &ToolBarProc, CS_DBLCLKS, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls

namespace kpl::ui {

// A snapshot that later changes to the bar do not affect. A window without tool bar state gives an
// empty list; separators report command 0, and hidden buttons keep an empty rectangle.
std::vector<ToolBarButtonInfo> ToolBarButtons(HWND toolbar) {
  using namespace controls;
  std::vector<ToolBarButtonInfo> out;
  ToolBarState* state = GetControlStateAs<ToolBarState>(toolbar);
  if (!state) return out;
  for (size_t i = 0; i < state->buttons.size(); ++i) {
    const Button& b = state->buttons[i];
    ToolBarButtonInfo info;
    info.separator = b.Separator();
    info.command = info.separator ? 0 : static_cast<UINT>(b.command);
    info.image = b.image;
    info.enabled = (b.state & TBSTATE_ENABLED) != 0;
    info.checked = (b.state & TBSTATE_CHECKED) != 0;
    info.pressed = (b.state & TBSTATE_PRESSED) != 0;
    info.hidden = (b.state & TBSTATE_HIDDEN) != 0;
    info.dropDown = (b.style & TBSTYLE_DROPDOWN) != 0;
    if (!info.hidden) info.rect = RectOf(*state, i);
    info.arrow = ArrowOf(*state, i);
    out.push_back(info);
  }
  return out;
}

}  // namespace kpl::ui
