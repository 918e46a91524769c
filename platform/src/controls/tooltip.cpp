// The tool tip control: its tools, their texts (given, string resources, or asked of the tool's window), the
// current tool under the pointer, and what a hover over a control shows.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "kpl/res/resource.h"
#include "controls/control_util.h"

namespace kpl::ui::controls {
namespace {

// The characters of szText that are taken: the buffer less its terminator.
constexpr size_t kDispInfoChars = 79;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  enum class Kind { Text, Callback, Resource } kind = Kind::Text;
  std::u16string text;
  UINT resourceId = 0;
  LPARAM lParam = 0;
};

struct TooltipState final : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  int maxWidth = -1;
  int delays[4] = {0, 100, 5000, 500};  // automatic, reshow, auto-pop, initial
  int current = -1;                     // the tool under the pointer
  void DumpState(std::u16string& line) const override {
    line += u" tools=" + Decimal(static_cast<int64_t>(tools.size()));
    if (!active) line += u" inactive";
  }
};

// The tool tip windows of the process, for hovering.
struct TooltipRegistry {
  std::mutex lock;
  std::set<HWND> windows;
};
TooltipRegistry& TheTooltipRegistry() {
  static TooltipRegistry* registry = new TooltipRegistry;
  return *registry;
}

bool SameTool(const Tool& tool, HWND hwnd, UINT_PTR id) { return tool.hwnd == hwnd && tool.id == id; }

Tool* FindTool(TooltipState& state, const TOOLINFOW* info) {
  if (!info) return nullptr;
  for (Tool& tool : state.tools)
    if (SameTool(tool, info->hwnd, info->uId)) return &tool;
  return nullptr;
}

bool ValidInfo(const TOOLINFOW* info) { return info && info->cbSize >= TTTOOLINFOW_V1_SIZE; }

// The text part of a tool record: given, a callback, or a string resource.
void SetText(Tool& tool, HINSTANCE hinst, LPCWSTR text) {
  tool.hinst = hinst;
  tool.text.clear();
  tool.resourceId = 0;
  if (text == LPSTR_TEXTCALLBACKW) {
    tool.kind = Tool::Kind::Callback;
  } else if (text && IS_INTRESOURCE(text) && hinst) {
    tool.kind = Tool::Kind::Resource;
    tool.resourceId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text));
  } else {
    tool.kind = Tool::Kind::Text;
    if (text && !IS_INTRESOURCE(text)) tool.text = text;
  }
}

std::u16string StringResource(HINSTANCE hinst, UINT id) {
  LPCWSTR resource = nullptr;
  int length = LoadStringW(hinst, id, reinterpret_cast<LPWSTR>(&resource), 0);
  return length > 0 && resource ? std::u16string(resource, static_cast<size_t>(length)) : std::u16string();
}

// Asks the tool's window for the text with TTN_GETDISPINFOW.
std::u16string AskForText(HWND tooltip, Tool& tool) {
  NMTTDISPINFOW info{};
  info.lpszText = info.szText;
  info.uFlags = tool.flags;
  info.lParam = tool.lParam;
  info.hdr.hwndFrom = tooltip;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFOW;
  if (tool.hwnd) SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
  std::u16string text;
  if (info.hinst && info.lpszText && IS_INTRESOURCE(info.lpszText)) {
    text = StringResource(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)));
  } else if (info.lpszText == info.szText || !info.lpszText || info.lpszText == LPSTR_TEXTCALLBACKW) {
    size_t length = 0;
    while (length < kDispInfoChars && info.szText[length] != 0) ++length;
    text.assign(info.szText, length);
  } else if (!IS_INTRESOURCE(info.lpszText)) {
    text = info.lpszText;
  }
  if (info.uFlags & TTF_DI_SETITEM) {  // the window asks that the text be kept
    tool.kind = Tool::Kind::Text;
    tool.text = text;
  }
  return text;
}

std::u16string TextOfTool(HWND tooltip, Tool& tool) {
  switch (tool.kind) {
    case Tool::Kind::Callback: return AskForText(tooltip, tool);
    case Tool::Kind::Resource: return StringResource(tool.hinst, tool.resourceId);
    case Tool::Kind::Text: break;
  }
  return tool.text;
}

// Whether the point (in `window`'s client coordinates) lies on the tool.
bool ToolCovers(const Tool& tool, HWND window, POINT point) {
  if (tool.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(tool.id) == window;
  if (tool.hwnd != window && !IsChild(tool.hwnd, window)) return false;
  POINT at = point;
  if (tool.hwnd != window) MapWindowPoints(window, tool.hwnd, &at, 1);
  return PtInRect(&tool.rect, at) != FALSE;
}

int ToolAt(TooltipState& state, HWND window, POINT point) {
  for (size_t i = 0; i < state.tools.size(); ++i)
    if (ToolCovers(state.tools[i], window, point)) return static_cast<int>(i);
  return -1;
}

void FillInfo(HWND tooltip, Tool& tool, TOOLINFOW* info, bool withText) {
  info->uFlags = tool.flags;
  info->hwnd = tool.hwnd;
  info->uId = tool.id;
  info->rect = tool.rect;
  info->hinst = tool.hinst;
  if (info->cbSize >= sizeof(TOOLINFOW)) info->lParam = tool.lParam;
  if (withText && info->lpszText && !IS_INTRESOURCE(info->lpszText) && info->lpszText != LPSTR_TEXTCALLBACKW)
    CopyOutBounded(info->lpszText, 80, TextOfTool(tooltip, tool));
}

// TTM_RELAYEVENT: a mouse move makes the tool under the pointer current; a button press hides the tip.
void Relay(HWND tooltip, const MSG* msg) {
  if (!msg) return;
  TooltipState& state = StateOf<TooltipState>(tooltip);
  if (msg->message == WM_MOUSEMOVE) {
    POINT at{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    state.current = ToolAt(state, msg->hwnd, at);
  } else if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MBUTTONDBLCLK) {
    state.current = -1;
  }
}

LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
  switch (message) {
    case WM_CREATE: {
      std::lock_guard<std::mutex> guard(TheTooltipRegistry().lock);
      TheTooltipRegistry().windows.insert(hwnd);
      break;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> guard(TheTooltipRegistry().lock);
      TheTooltipRegistry().windows.erase(hwnd);
      break;
    }
    case TTM_ADDTOOLW: {
      if (!ValidInfo(info)) return FALSE;
      Tool tool;
      tool.flags = info->uFlags;
      tool.hwnd = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      if (info->cbSize >= sizeof(TOOLINFOW)) tool.lParam = info->lParam;
      SetText(tool, info->hinst, info->lpszText);
      StateOf<TooltipState>(hwnd).tools.push_back(std::move(tool));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      if (!ValidInfo(info)) return 0;
      TooltipState& state = StateOf<TooltipState>(hwnd);
      auto it = std::find_if(state.tools.begin(), state.tools.end(),
                             [info](const Tool& tool) { return SameTool(tool, info->hwnd, info->uId); });
      if (it != state.tools.end()) {
        int index = static_cast<int>(it - state.tools.begin());
        state.tools.erase(it);
        if (state.current == index) state.current = -1;
        if (state.current > index) --state.current;
      }
      return 0;
    }
    case TTM_UPDATETIPTEXTW:
      if (ValidInfo(info))
        if (Tool* tool = FindTool(StateOf<TooltipState>(hwnd), info)) SetText(*tool, info->hinst, info->lpszText);
      return 0;
    case TTM_NEWTOOLRECTW:
      if (ValidInfo(info))
        if (Tool* tool = FindTool(StateOf<TooltipState>(hwnd), info)) tool->rect = info->rect;
      return 0;
    case TTM_GETTOOLINFOW:
    case TTM_GETTEXTW: {
      if (!ValidInfo(info)) return FALSE;
      Tool* tool = FindTool(StateOf<TooltipState>(hwnd), info);
      if (!tool) return FALSE;
      if (message == TTM_GETTEXTW) {
        if (info->lpszText) CopyOutBounded(info->lpszText, wParam ? static_cast<int>(wParam) : 80, TextOfTool(hwnd, *tool));
        return TRUE;
      }
      FillInfo(hwnd, *tool, info, false);
      return TRUE;
    }
    case TTM_GETCURRENTTOOLW: {
      TooltipState& state = StateOf<TooltipState>(hwnd);
      if (state.current < 0) return FALSE;
      if (ValidInfo(info)) FillInfo(hwnd, state.tools[static_cast<size_t>(state.current)], info, true);
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(StateOf<TooltipState>(hwnd).tools.size());
    case TTM_ACTIVATE:
      StateOf<TooltipState>(hwnd).active = wParam != 0;
      if (!wParam) StateOf<TooltipState>(hwnd).current = -1;
      return 0;
    case TTM_RELAYEVENT:
      Relay(hwnd, reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_POP:
      StateOf<TooltipState>(hwnd).current = -1;
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      TooltipState& state = StateOf<TooltipState>(hwnd);
      int previous = state.maxWidth;
      state.maxWidth = static_cast<int>(lParam);
      return previous;
    }
    case TTM_GETMAXTIPWIDTH:
      return StateOf<TooltipState>(hwnd).maxWidth;
    case TTM_SETDELAYTIME: {
      TooltipState& state = StateOf<TooltipState>(hwnd);
      int ms = static_cast<SHORT>(LOWORD(lParam));
      if (wParam == TTDT_AUTOMATIC) {
        int base = ms < 0 ? 500 : ms;  // -1: the defaults
        state.delays[TTDT_INITIAL] = base;
        state.delays[TTDT_AUTOPOP] = base * 10;
        state.delays[TTDT_RESHOW] = base / 5;
      } else if (wParam <= TTDT_INITIAL) {
        state.delays[wParam] = ms < 0 ? TooltipState().delays[wParam] : static_cast<int>(LOWORD(lParam));
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wParam <= TTDT_INITIAL ? StateOf<TooltipState>(hwnd).delays[wParam] : 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kToolTip({TOOLTIPS_CLASSW, &ToolTipProc, 0, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls

namespace kpl::ui {

std::optional<std::u16string> ToolTipText(HWND tooltip) {
  auto* state = GetControlStateAs<controls::TooltipState>(tooltip);
  if (!state || !state->active || state->current < 0) return std::nullopt;
  return controls::TextOfTool(tooltip, state->tools[static_cast<size_t>(state->current)]);
}

std::optional<std::u16string> HoverToolTipText(HWND control) {
  RECT client{};
  if (!GetClientRect(control, &client)) return std::nullopt;
  POINT middle{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  std::vector<HWND> tooltips;
  {
    std::lock_guard<std::mutex> guard(controls::TheTooltipRegistry().lock);
    tooltips.assign(controls::TheTooltipRegistry().windows.begin(), controls::TheTooltipRegistry().windows.end());
  }
  for (HWND tooltip : tooltips) {
    auto* state = GetControlStateAs<controls::TooltipState>(tooltip);
    if (!state || !state->active) continue;
    for (HWND window = control; window; window = GetParent(window)) {
      POINT at = middle;
      if (window != control) MapWindowPoints(control, window, &at, 1);
      int index = controls::ToolAt(*state, window, at);
      if (index >= 0) return controls::TextOfTool(tooltip, state->tools[static_cast<size_t>(index)]);
    }
  }
  return std::nullopt;
}

}  // namespace kpl::ui
