// The static control: text, icon and image; clicks of SS_NOTIFY statics.
#include "kpl/ui/dialog_api.h"
#include "controls/control_util.h"

namespace kpl::ui::controls {
namespace {

// Keeps the image of each static window as plain handles and turns clicks into parent
// notifications. StaticProc looks up the window's StaticState for the image messages and leaves
// what it does not finish to DefWindowProcW. Setting an image hands the previous handle back and
// destroys nothing here, so the handles stay the callers' to free. StaticIconResource reads the
// recorded resource id from outside the control.
struct StaticState final : ControlState {
  HICON icon = nullptr;
  HANDLE bitmap = nullptr;
  WORD iconResource = 0;  // the icon a template named by resource id
  void DumpState(std::u16string& line) const override {
    if (iconResource) line += u" icon=" + Decimal(iconResource);
  }
};

// The type is a number within the mask, not a set of flags, so it is compared whole: SS_ICON (3)
// with SS_CENTERIMAGE (0x200) is 0x203 and masks back to 3.
bool IsImageStatic(DWORD style) {
  DWORD type = style & SS_TYPEMASK;
  return type == SS_ICON || type == SS_BITMAP;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      StaticState& state = StateOf<StaticState>(hwnd);
      // An icon or bitmap static of a template names its image by ordinal: {0xFFFF, id}.
      if (create && create->lpszName && create->lpszName[0] == 0xFFFF && IsImageStatic(create->style))
        state.iconResource = create->lpszName[1];
      break;
    }
    case WM_SETTEXT:
      if (IsImageStatic(StyleOf(hwnd))) {
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        // An ordinal only replaces the recorded id and ends here, so it never becomes window text;
        // ordinary text goes on to DefWindowProcW.
        if (text && text[0] == 0xFFFF) {
          StateOf<StaticState>(hwnd).iconResource = text[1];
          return TRUE;
        }
      }
      break;
    case STM_SETICON: {
      StaticState& state = StateOf<StaticState>(hwnd);
      HICON previous = state.icon;
      state.icon = reinterpret_cast<HICON>(wParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(StateOf<StaticState>(hwnd).icon);
    case STM_SETIMAGE: {
      StaticState& state = StateOf<StaticState>(hwnd);
      // An image type other than icon or bitmap changes nothing and answers 0.
      LRESULT previous = 0;
      if (wParam == IMAGE_ICON) {
        previous = reinterpret_cast<LRESULT>(state.icon);
        state.icon = reinterpret_cast<HICON>(lParam);
      } else if (wParam == IMAGE_BITMAP) {
        previous = reinterpret_cast<LRESULT>(state.bitmap);
        state.bitmap = reinterpret_cast<HANDLE>(lParam);
      }
      return previous;
    }
    case STM_GETIMAGE: {
      StaticState& state = StateOf<StaticState>(hwnd);
      if (wParam == IMAGE_ICON) return reinterpret_cast<LRESULT>(state.icon);
      if (wParam == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(state.bitmap);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONUP:
      // The release alone counts as the click; no earlier press is tracked.
      if ((StyleOf(hwnd) & SS_NOTIFY) && IsWindowEnabled(hwnd)) NotifyCommand(hwnd, STN_CLICKED);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kStatic({WC_STATICW, &StaticProc, 0, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls

namespace kpl::ui {
// 0 means either no StaticState for this window or no image named by ordinal.
UINT StaticIconResource(HWND control) {
  auto* state = GetControlStateAs<controls::StaticState>(control);
  return state ? state->iconResource : 0;
}
}  // namespace kpl::ui
