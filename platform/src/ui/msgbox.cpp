// Message boxes: modal dialogs made from the style, answered by the UI driver or with their default button.
#include "kpl/ui/msgbox.h"

#include <algorithm>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/res/resource.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/help.h"
#include "kpl/ui/input.h"
#include "kpl/ui/wnd.h"
#include "ui/dialog_build.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// The help context of the box AfxMessageBox shows (for its Help button).
thread_local DWORD t_boxHelpId = 0;

// What LayoutBox and BoxProc need to know about one box. MessageBoxW keeps it on its stack and
// passes its address as the dialog parameter, so it must stay alive until RunModalDialog returns.
struct Box {
  UINT style = 0;
  HWND owner = nullptr;
  std::vector<int> buttons;
  int defaultId = IDOK;
  DWORD helpId = 0;
  bool Has(int id) const { return std::find(buttons.begin(), buttons.end(), id) != buttons.end(); }
};

// The buttons of a box type (answers from left to right); empty for an unknown type.
std::vector<int> ButtonsOf(UINT style) {
  std::vector<int> buttons;
  switch (style & MB_TYPEMASK) {
    case MB_OK: buttons = {IDOK}; break;
    case MB_OKCANCEL: buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: buttons = {IDRETRY, IDCANCEL}; break;
    case MB_CANCELTRYCONTINUE: buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
    // The empty list makes MessageBoxW fail with ERROR_INVALID_PARAMETER. It is returned before
    // Help is added, so an unknown type with MB_HELP still counts as unknown.
    default: return {};
  }
  if ((style & MB_HELP) != 0) buttons.push_back(IDHELP);
  return buttons;
}

std::u16string LabelOf(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"&Abort";
    case IDRETRY: return u"&Retry";
    case IDIGNORE: return u"&Ignore";
    case IDYES: return u"&Yes";
    case IDNO: return u"&No";
    case IDTRYAGAIN: return u"&Try Again";
    case IDCONTINUE: return u"&Continue";
    default: return u"Help";
  }
}

// Gives the ordinal LayoutBox puts in the icon control; 0 means no icon, and then the text starts
// at the left margin.
WORD IconOf(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return 32513;
    case MB_ICONQUESTION: return 32514;
    case MB_ICONEXCLAMATION: return 32515;
    case MB_ICONASTERISK: return 32516;
    default: return 0;
  }
}

// The box as a dialog template, in dialog units: icon, text, then the row of buttons below.
res::DialogTemplate LayoutBox(const Box& box, const std::u16string& text, const std::u16string& caption) {
  constexpr int16_t kMargin = 7, kIcon = 20, kButtonWidth = 50, kButtonHeight = 14, kGap = 4;
  res::DialogTemplate t;
  t.style = static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE);
  if ((box.style & MB_SYSTEMMODAL) != 0) t.style |= DS_SYSMODAL;
  if ((box.style & MB_TOPMOST) != 0) t.exStyle |= WS_EX_TOPMOST;
  t.title = caption;
  const WORD icon = IconOf(box.style);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), u'\n'));
  size_t longest = 0;
  // The bound includes text.size(), so an empty text or a trailing line feed gives a last line of
  // length 0, and the loop ends because start then goes one past the text.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  const int16_t textX = icon != 0 ? kMargin * 2 + kIcon : kMargin;
  // Width is estimated at 4 units a character and height at 8 units a line. The limits keep both
  // well inside int16_t: 5 characters give 20 units, 1 gives the minimum of 16, 1000 give 400.
  const auto textWidth = static_cast<int16_t>(std::clamp<size_t>(longest * 4, 16, 400));
  const auto textHeight = static_cast<int16_t>(std::min(lines, 200) * 8);
  if (icon != 0) {
    res::DialogItem item;
    item.style = static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | SS_ICON);
    item.x = kMargin;
    item.y = kMargin;
    item.cx = item.cy = kIcon;
    item.id = KPL_MSGBOX_ICON_ID;
    item.windowClass = res::SzOrOrd::Ordinal(res::kStaticClass);
    item.title = res::SzOrOrd::Ordinal(icon);
    t.items.push_back(item);
  }
  res::DialogItem label;
  label.style = static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
  label.x = textX;
  label.y = kMargin;
  label.cx = textWidth;
  label.cy = textHeight;
  label.id = KPL_MSGBOX_TEXT_ID;
  label.windowClass = res::SzOrOrd::Ordinal(res::kStaticClass);
  label.title = res::SzOrOrd::Text(text);
  t.items.push_back(label);
  const auto count = static_cast<int16_t>(box.buttons.size());
  // The row decides the width when the text is short. With an icon, Yes and No, and 5 characters
  // of text: row = 2 * 50 + 4 = 104, the text needs 34 + 20 + 7 = 61, so cx = 104 + 14 = 118 and
  // the first button starts at x = 7.
  const auto row = static_cast<int16_t>(count * kButtonWidth + (count - 1) * kGap);
  t.cx = static_cast<int16_t>(std::max<int>(textX + textWidth + kMargin, row + 2 * kMargin));
  // The buttons go below the taller of text and icon. One line with an icon: max(7 + 8, 27) + 7 =
  // 34, and cy = 34 + 14 + 7 = 55.
  const auto buttonY = static_cast<int16_t>(std::max<int>(kMargin + textHeight, icon != 0 ? kMargin + kIcon : 0) + kMargin);
  t.cy = static_cast<int16_t>(buttonY + kButtonHeight + kMargin);
  auto x = static_cast<int16_t>((t.cx - row) / 2);
  for (int id : box.buttons) {
    res::DialogItem button;
    button.style = static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                         (id == box.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    // With WS_GROUP on the first button alone the row is one group, so the arrow keys move among
    // all its buttons.
    if (id == box.buttons.front()) button.style |= WS_GROUP;
    button.x = x;
    button.y = buttonY;
    button.cx = kButtonWidth;
    button.cy = kButtonHeight;
    button.id = static_cast<uint32_t>(id);
    button.windowClass = res::SzOrOrd::Ordinal(res::kButtonClass);
    button.title = res::SzOrOrd::Text(LabelOf(id));
    t.items.push_back(button);
    x = static_cast<int16_t>(x + kButtonWidth + kGap);
  }
  return t;
}

// Ends the dialog with the id of the pressed button, which becomes the answer of MessageBoxW. The
// Box arrives with WM_INITDIALOG and is kept in DWLP_USER; messages before that find null there
// and are left to the default handling.
INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    const auto* box = reinterpret_cast<const Box*>(lParam);
    if (HWND button = GetDlgItem(dialog, box->defaultId)) SetFocus(button);
    if ((box->style & MB_SETFOREGROUND) != 0) SetForegroundWindow(dialog);
    return FALSE;  // the focus is set
  }
  const auto* box = reinterpret_cast<const Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message != WM_COMMAND || box == nullptr) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDHELP && box->Has(IDHELP)) {
    // Help does not end the box: the owner is asked for help.
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, KPL_MSGBOX_TEXT_ID, reinterpret_cast<HANDLE>(dialog),
                  box->helpId, {}};
    GetCursorPos(&info.MousePos);
    SendMessageW(box->owner != nullptr ? box->owner : dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  } else if (id == IDCANCEL && !box->Has(IDCANCEL)) {
    // Escape answers an OK-only box; other boxes without Cancel ignore it.
    if (box->buttons == std::vector<int>{IDOK}) EndDialog(dialog, IDOK);
  } else if (box->Has(id)) {
    EndDialog(dialog, id);
  }
  return TRUE;
}

// Tries the current resource module, then the current instance, then a null module. An empty
// string counts as not found; without a hit the result is empty and the box is shown with no text.
std::u16string LoadText(UINT id) {
  for (HINSTANCE module : {AfxGetResourceHandle(), AfxGetInstanceHandle(), static_cast<HINSTANCE>(nullptr)}) {
    const WCHAR* text = nullptr;
    // With a buffer size of 0 LoadStringW stores a pointer to the resource text itself. That text
    // need not have a terminator, so it is copied by its length.
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length > 0 && text != nullptr) return std::u16string(text, static_cast<size_t>(length));
  }
  return {};
}

}  // namespace
}  // namespace kpl::ui

using namespace kpl::ui;

// Returns the id of the answering button, or 0 on failure. The spec only points to box and layout,
// so both must outlive the RunModalDialog call.
extern "C" int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Box box;
  box.style = type;
  box.owner = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
  box.buttons = ButtonsOf(type);
  box.helpId = t_boxHelpId;
  if (box.buttons.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_DEFBUTTONn names the n-th button when the box has that many, else the first is the default.
  const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
  // MB_YESNO with MB_DEFBUTTON2 gives index 1 and IDNO; with MB_DEFBUTTON3 index 2 is past the end
  // and IDYES is taken.
  box.defaultId = box.buttons[defaultIndex < box.buttons.size() ? defaultIndex : 0];
  const std::u16string message = text == nullptr ? u"" : text;
  const std::u16string title = caption == nullptr ? u"Error" : caption;
  const kpl::res::DialogTemplate layout = LayoutBox(box, message, title);

  ModalSpec spec;
  spec.dialog = DialogSpec{&layout, nullptr, owner, &BoxProc, reinterpret_cast<LPARAM>(&box), nullptr, 0,
                           CurrentDeliverable(), true};
  spec.info.kind = kpl::test::ModalKind::MessageBox;
  spec.info.deliverable = spec.dialog.deliverable;
  spec.info.caption = title;
  spec.info.text = message;
  spec.info.style = type;
  spec.info.defaultButton = box.defaultId;
  spec.info.helpId = box.helpId;
  spec.api = "MessageBoxW";
  spec.category = "msgbox";
  const int defaultId = box.defaultId;
  // Sends the same command as a click on the default button, so this answer also goes through
  // BoxProc.
  spec.defaultAnswer = [defaultId](HWND dialog) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(defaultId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, defaultId)));
  };
  spec.fallbackResult = defaultId;
  const INT_PTR result = RunModalDialog(spec);
  return result < 0 ? 0 : static_cast<int>(result);
}

// A missing window and a window that is not a dialog both leave marked false and give the same
// error.
BOOL kpl::ui::MarkDialogAsMessageBox(HWND dialog, UINT style, LPCWSTR text) {
  bool marked = false;
  WithWindow(dialog, [&](WindowRecord& r) {
    if (r.dialog == nullptr) return;
    r.dialog->messageBox = true;
    r.dialog->boxStyle = style;
    r.dialog->boxText = text == nullptr ? u"" : text;
    marked = true;
  });
  if (!marked) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return marked ? TRUE : FALSE;
}

extern "C" BOOL MessageBeep(UINT type) {
  kpl::Journal("msgbox", "MessageBeep", Number(static_cast<long long>(type)));
  return TRUE;
}

// MessageBoxW has no parameter for a help id, so the id travels in t_boxHelpId, which MessageBoxW
// copies into its Box. The outer value is put back because one box can be opened while another is
// up on the same thread.
int AfxMessageBox(LPCWSTR text, UINT type, UINT helpId) {
  const DWORD outer = t_boxHelpId;
  t_boxHelpId = helpId;
  int result = 0;
  if (CWinApp* app = AfxGetApp()) {
    result = app->DoMessageBox(text, type, helpId);
  } else {
    result = MessageBoxW(GetActiveWindow(), text, AfxGetAppName(), type);
  }
  t_boxHelpId = outer;
  return result;
}

// A help id of -1 stands for the prompt's own id: prompt 120 with -1 gets help id 120, while 0 is
// passed on as 0.
int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  const std::u16string text = LoadText(promptId);
  return AfxMessageBox(text.c_str(), type, helpId == static_cast<UINT>(-1) ? promptId : helpId);
}

// Goes straight to MessageBoxW, without the application's DoMessageBox. If the application name is
// null too, the caption becomes "Error".
int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
  return ::MessageBoxW(m_hWnd, text, caption != nullptr ? caption : AfxGetAppName(), type);
}
