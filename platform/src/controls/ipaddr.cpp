// The IP address control: IpAddressModel behind the SysIPAddress32 class's messages.
#include "kpl/ui/dialog_api.h"
#include "controls/control_util.h"
#include "controls/ipaddr_model.h"

namespace kpl::ui::controls {
namespace {

struct IpState final : ControlState {
  IpAddressModel model;
  void DumpState(std::u16string& line) const override { line += u" address=" + model.Text(); }
};

IpAddressModel& IpaddrModelOf(HWND hwnd) { return StateOf<IpState>(hwnd).model; }

// Copies the model's address into the window record. Handlers that change a field call this
// afterwards, or the window's text would lag behind the model.
void ShowText(HWND hwnd) { StoreText(hwnd, IpaddrModelOf(hwnd).Text()); }

// IPN_FIELDCHANGED for each change; the parent may put another value (inside the field's range) into iValue.
void Tell(HWND hwnd, const std::vector<IpAddressModel::FieldChange>& changes) {
  for (const IpAddressModel::FieldChange& change : changes) {
    NMIPADDRESS info{};
    info.iField = change.field;
    info.iValue = change.value;
    // The parent receives a pointer to `info` and has answered by the time this returns, so a
    // replaced iValue shows in the comparison below. SetField clamps it: with a range of 0 to 40,
    // an answer of 50 is stored as 40.
    NotifyParent(hwnd, info.hdr, IPN_FIELDCHANGED);
    if (info.iValue != change.value) IpaddrModelOf(hwnd).SetField(change.field, info.iValue);
  }
  // Runs even when there are no changes to report, because a typed digit alters the field before
  // the move that reports it.
  ShowText(hwnd);
}

LRESULT CALLBACK IpAddressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      IpaddrModelOf(hwnd).SetText(TextOf(hwnd));
      return result;
    }
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      IpaddrModelOf(hwnd).SetText(text ? std::u16string_view(text) : std::u16string_view());
      ShowText(hwnd);
      return TRUE;
    }
    case IPM_CLEARADDRESS:
      IpaddrModelOf(hwnd).Clear();
      ShowText(hwnd);
      return 0;
    case IPM_SETADDRESS:
      IpaddrModelOf(hwnd).SetAddress(static_cast<uint32_t>(lParam));
      ShowText(hwnd);
      return TRUE;
    case IPM_GETADDRESS:
      if (auto* address = reinterpret_cast<DWORD*>(lParam)) *address = IpaddrModelOf(hwnd).Address();
      return IpaddrModelOf(hwnd).FilledFields();
    case IPM_SETRANGE:
      // The low byte is the lower limit and the high byte the upper one: 51210 is 200 * 256 + 10,
      // a range of 10 to 200.
      return IpaddrModelOf(hwnd).SetRange(static_cast<int>(wParam), LOBYTE(lParam), HIBYTE(lParam)) ? TRUE : FALSE;
    case IPM_SETFOCUS:
      SetFocus(hwnd);
      // An invalid field number still moves the focus, but EnterField then leaves the current
      // field as it is.
      Tell(hwnd, IpaddrModelOf(hwnd).EnterField(static_cast<int>(wParam)));
      return 0;
    case IPM_ISBLANK:
      return IpaddrModelOf(hwnd).IsBlank() ? TRUE : FALSE;
    case WM_CHAR:
      // A disabled control swallows the character without changing anything.
      if (IsWindowEnabled(hwnd)) Tell(hwnd, IpaddrModelOf(hwnd).TypeChar(static_cast<char16_t>(wParam)));
      return 0;
    case WM_KILLFOCUS:
      DefWindowProcW(hwnd, message, wParam, lParam);
      // Losing the focus closes the field being edited, which clamps its value and may produce a
      // last notification.
      Tell(hwnd, IpaddrModelOf(hwnd).LoseFocus());
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kIpAddress({WC_IPADDRESSW, &IpAddressProc, 0, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls
