// One control as the driver sees it: read through the control's messages, worked as a user would.
#include "driver/find_control.h"
#include "kpl/base/journal.h"
#include "kpl/base/ids.h"
#include "kpl/gfx/gdi.h"
#include "kpl/gfx/metrics.h"
#include "kpl/test/driver.h"
#include "kpl/ui/clipboard.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/dialog_api.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::test {
namespace {

enum class ListKind { None, ListBox, ComboBox };

ListKind KindOf(HWND control) {
  WCHAR name[32] = {};
  GetClassNameW(control, name, 32);
  if (ui::IsSystemClassName(name, WC_LISTBOXW)) return ListKind::ListBox;
  if (ui::IsSystemClassName(name, WC_COMBOBOXW)) return ListKind::ComboBox;
  return ListKind::None;
}

// The same seven requests under the message numbers of a list box and of a combo box, so that the
// methods below need one code path for both. The tables are filled by position: a new field must
// go to the same place in both.
struct ListMessages {
  UINT count, textLength, text, getSel, setSel, data, findExact;
};
constexpr ListMessages kList{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETCURSEL, LB_SETCURSEL, LB_GETITEMDATA,
                             LB_FINDSTRINGEXACT};
constexpr ListMessages kCombo{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL, CB_SETCURSEL, CB_GETITEMDATA,
                              CB_FINDSTRINGEXACT};

const ListMessages* MessagesOf(HWND control) {
  switch (KindOf(control)) {
    case ListKind::ListBox: return &kList;
    case ListKind::ComboBox: return &kCombo;
    default: return nullptr;
  }
}

}  // namespace

// The control is looked up again at each call, so the view follows a control that is destroyed and
// created again under the same id.
HWND ControlView::hwnd() const { return detail::FindControl(parent_, id_); }
bool ControlView::exists() const { return hwnd() != nullptr; }

bool ControlView::reachable(const char* action) const {
  HWND control = hwnd();
  // The first test that fails gives the journaled reason. The null test has to lead, or a missing
  // control would be reported as hidden.
  const char16_t* why = control == nullptr            ? u"missing"
                        : !IsWindowVisible(control)   ? u"hidden"
                        : !IsWindowEnabled(control)   ? u"disabled"
                                                      : nullptr;
  if (why == nullptr) return true;
  Journal("driver", action, u"control " + ui::Number(id_) + u" is " + why + u": nothing done");
  return false;
}

// Messages such as LB_SETCURSEL change a control without telling its parent, so the driver sends
// the notification that a user's action would cause. WM_COMMAND carries the id in the low word and
// the code in the high word.
void ControlView::notifyParent(int code) const {
  HWND control = hwnd();
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id_, code), reinterpret_cast<LPARAM>(control));
}

std::u16string ControlView::text() const {
  HWND control = hwnd();
  // The extra element is for the terminator: "abc" needs 4. The reported length can exceed the
  // real one, so the string is cut to the number of characters actually copied.
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void ControlView::setText(std::u16string text) {
  if (!reachable("setText")) return;
  SendMessageW(hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ControlView::type(std::u16string characters) {
  if (!reachable("type")) return;
  HWND control = hwnd();
  // The control gets the focus as a click would give it, on its own thread.
  if (ui::WindowThread(control) == GetCurrentThreadId()) SetFocus(control);
  else SendMessageW(GetParent(control), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  // The characters are sent, not posted, so the control has handled all of them when this returns
  // and text() can be read at once.
  for (char16_t c : characters) SendMessageW(control, WM_CHAR, c, 1);
}

void ControlView::paste(std::u16string clip) {
  if (!reachable("paste")) return;
  // The text replaces what the clipboard held and stays there afterwards. The control fetches it
  // itself on WM_PASTE, so its own paste handling takes part.
  ui::SetClipboardText(clip);
  SendMessageW(hwnd(), WM_PASTE, 0, 0);
}

bool ControlView::visible() const { return IsWindowVisible(hwnd()) != FALSE; }
bool ControlView::enabled() const { return IsWindowEnabled(hwnd()) != FALSE; }
// The bit means read-only for edit controls; other window classes give the low style bits their
// own meanings.
bool ControlView::readOnly() const { return (GetWindowLongPtrW(hwnd(), GWL_STYLE) & ES_READONLY) != 0; }
int ControlView::checked() const { return static_cast<int>(SendMessageW(hwnd(), BM_GETCHECK, 0, 0)); }

void ControlView::click() {
  if (!reachable("click")) return;
  SendMessageW(hwnd(), BM_CLICK, 0, 0);
}

std::vector<std::u16string> ControlView::items() const {
  std::vector<std::u16string> items;
  HWND control = hwnd();
  const ListMessages* m = MessagesOf(control);
  if (m == nullptr) return items;
  const auto count = static_cast<int>(SendMessageW(control, m->count, 0, 0));
  for (int i = 0; i < count; ++i) {
    const auto length = SendMessageW(control, m->textLength, static_cast<WPARAM>(i), 0);
    // A failed length request answers -1, which is raised to 0 and gives an empty string. One more
    // element is reserved because the control also writes a terminator, which the resize below
    // cuts off again.
    std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
    SendMessageW(control, m->text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    items.push_back(std::move(text));
  }
  return items;
}

// The answer is -1 both for a control that is no list and for a list without a selection, as
// LB_ERR and CB_ERR are -1 too.
int ControlView::selection() const {
  HWND control = hwnd();
  const ListMessages* m = MessagesOf(control);
  return m == nullptr ? -1 : static_cast<int>(SendMessageW(control, m->getSel, 0, 0));
}

LPARAM ControlView::itemData(int index) const {
  HWND control = hwnd();
  const ListMessages* m = MessagesOf(control);
  return m == nullptr ? 0 : SendMessageW(control, m->data, static_cast<WPARAM>(index), 0);
}

void ControlView::select(int index) {
  if (!reachable("select")) return;
  HWND control = hwnd();
  const ListKind kind = KindOf(control);
  const ListMessages* m = MessagesOf(control);
  const auto count = m == nullptr ? 0 : static_cast<int>(SendMessageW(control, m->count, 0, 0));
  // The range is checked here because the control would take index -1 as a request to clear the
  // selection.
  if (m == nullptr || index < 0 || index >= count) {
    Journal("driver", "select", u"control " + ui::Number(id_) + u" has no item " + ui::Number(index));
    return;
  }
  SendMessageW(control, m->setSel, static_cast<WPARAM>(index), 0);
  // A combo box reports its selection whatever its style, while a list box does so only with
  // LBS_NOTIFY.
  if (kind == ListKind::ComboBox) {
    notifyParent(CBN_SELCHANGE);
    notifyParent(CBN_SELENDOK);
  } else if ((GetWindowLongPtrW(control, GWL_STYLE) & LBS_NOTIFY) != 0) {
    notifyParent(LBN_SELCHANGE);
  }
}

void ControlView::select(std::u16string text) {
  HWND control = hwnd();
  const ListMessages* m = MessagesOf(control);
  // Start index -1 searches from the first item. The whole text has to match, but case does not
  // count. The search comes before the test for reachability, which is left to the overload taking
  // an index.
  const int index =
      m == nullptr ? -1
                   : static_cast<int>(SendMessageW(control, m->findExact, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(text.c_str())));
  if (index < 0) {
    Journal("driver", "select", u"control " + ui::Number(id_) + u" has no item \"" + text + u"\"");
    return;
  }
  select(index);
}

void ControlView::doubleClick(int index) {
  select(index);
  HWND control = hwnd();
  // select() returns nothing, so reading the selection back is how a refused index is noticed: no
  // double click is reported for an item that is not selected.
  if (control != nullptr && KindOf(control) == ListKind::ListBox && IsWindowEnabled(control) &&
      (GetWindowLongPtrW(control, GWL_STYLE) & LBS_NOTIFY) != 0 && selection() == index)
    notifyParent(LBN_DBLCLK);
}

int ControlView::progress() const { return static_cast<int>(SendMessageW(hwnd(), PBM_GETPOS, 0, 0)); }

int ControlView::position() const {
  return static_cast<int>(SendMessageW(hwnd(), UDM_GETPOS32, 0, 0));
}

void ControlView::spin(int notches, int heldMs) {
  if (notches == 0 || !reachable("spin")) return;
  // The sign picks the arrow and the size the number of steps. For example, -3 notches over 600 ms
  // press the down arrow once and then deliver two repeat ticks, at 300 and 600 ms of the test
  // clock.
  ui::HoldSpinArrow(hwnd(), notches > 0, notches > 0 ? notches : -notches, heldMs < 0 ? 0 : heldMs);
}

std::array<int, 4> ControlView::ipAddress() const {
  // Starts at zero so that a control that does not answer reads as 0.0.0.0. The first field is the
  // highest byte: 0xC0A80001 gives 192, 168, 0, 1.
  DWORD packed = 0;
  SendMessageW(hwnd(), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
  return {static_cast<int>(FIRST_IPADDRESS(packed)), static_cast<int>(SECOND_IPADDRESS(packed)),
          static_cast<int>(THIRD_IPADDRESS(packed)), static_cast<int>(FOURTH_IPADDRESS(packed))};
}

void ControlView::setIpField(int field, int value) {
  if (!reachable("setIpField")) return;
  if (field < 0 || field > 3) {
    Journal("driver", "setIpField", u"control " + ui::Number(id_) + u" has no field " + ui::Number(field));
    return;
  }
  // Fields count from 0 at the left. A negative value is not typed but sends a backspace to the
  // field.
  ui::TypeIpField(hwnd(), field, value);
}

UINT ControlView::iconId() const { return ui::StaticIconResource(hwnd()); }

ColorsView ControlView::colors() const {
  if (auto colors = ui::ControlColorsOf(hwnd())) return *colors;
  return ColorsView{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE), false, std::nullopt};
}

FontView ControlView::font() const {
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
  LOGFONTW description{};
  // WM_GETFONT answers null for a control that uses the system font, so that font is described
  // instead. The size comparison also catches a handle that does not yield a full LOGFONTW.
  if (font == nullptr || GetObjectW(font, sizeof description, &description) != sizeof description)
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof description, &description);
  return FontView{std::u16string(description.lfFaceName), static_cast<int>(description.lfHeight),
                  static_cast<int>(description.lfWeight), description.lfItalic != 0};
}

// No tooltip and a tooltip with empty text look the same to the caller.
std::u16string ControlView::toolTip() const { return ui::HoverToolTipText(hwnd()).value_or(std::u16string()); }

}  // namespace kpl::test
