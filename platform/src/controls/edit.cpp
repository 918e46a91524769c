// The edit control: EditModel behind the EDIT class's messages.
#include "kpl/ui/clipboard.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/input.h"
#include "kpl/ui/msgbox.h"
#include "controls/control_util.h"
#include "controls/edit_model.h"

namespace kpl::ui::controls {
namespace {

constexpr char16_t kCtrlV = 0x16;
constexpr char16_t kCtrlZ = 0x1A;

// Keeps one EditModel per window. The dump mentions the selection and the limit only when they
// differ from an empty selection and the default limit.
struct EditState final : ControlState {
  EditModel model;
  void DumpState(std::u16string& line) const override {
    if (model.selectionStart() != model.selectionEnd())
      line += u" sel=" + Decimal(model.selectionStart()) + u"," + Decimal(model.selectionEnd());
    if (model.limit() != EditModel::kDefaultLimit) line += u" limit=" + Decimal(model.limit());
  }
};

// The model with the modes the window's style holds now (styles may be changed at any time).
EditModel& ModelOf(HWND hwnd) {
  EditModel& model = StateOf<EditState>(hwnd).model;
  DWORD style = StyleOf(hwnd);
  model.SetReadOnly((style & ES_READONLY) != 0);
  model.SetDigitsOnly((style & ES_NUMBER) != 0);
  return model;
}

// Stores the text, beeps and tells the parent what the change needs.
void Apply(HWND hwnd, const EditOutcome& outcome) {
  if (outcome.changed) {
    // The text is stored before the parent hears of it: SendMessageW runs the parent's handler at
    // once, and a handler that reads the control's text must find the new one.
    StoreText(hwnd, ModelOf(hwnd).text());
    NotifyCommand(hwnd, EN_UPDATE);
    NotifyCommand(hwnd, EN_CHANGE);
  }
  // A replacement that was cut to the limit sets both flags, so the parent gets EN_UPDATE and
  // EN_CHANGE first and EN_MAXTEXT after them.
  if (outcome.maxText) NotifyCommand(hwnd, EN_MAXTEXT);
  if (outcome.beep) MessageBeep(MB_OK);
}

// The clipboard's text, or none when it has none or cannot be opened.
std::optional<std::u16string> ClipboardText(HWND hwnd) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
  bool opened = OpenClipboard(hwnd) != FALSE;
  // A failed open ends the attempt only when no window holds the clipboard open. `opened` records
  // whether this call has to close it, so that another holder's session is not ended here.
  if (!opened && GetOpenClipboardWindow() == nullptr) return std::nullopt;
  std::optional<std::u16string> text;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (auto* chars = static_cast<const WCHAR*>(data ? GlobalLock(data) : nullptr)) {
    size_t capacity = GlobalSize(data) / sizeof(WCHAR);
    size_t length = 0;
    while (length < capacity && chars[length] != 0) ++length;  // never past the block
    text.emplace(chars, length);
    GlobalUnlock(data);
  }
  if (opened) CloseClipboard();
  return text;
}

void Paste(HWND hwnd) {
  if (std::optional<std::u16string> clip = ClipboardText(hwnd)) Apply(hwnd, ModelOf(hwnd).Paste(*clip));
}

// EM_LINELENGTH: the length of the line holding character `index` (the whole text of a single-line edit).
LRESULT LineLength(HWND hwnd, WPARAM index) {
  const std::u16string& text = ModelOf(hwnd).text();
  if (!(StyleOf(hwnd) & ES_MULTILINE)) return static_cast<LRESULT>(text.size());
  // An index of -1 asks for the line at the start of the selection; an index past the text is
  // clipped to its end.
  size_t at = index == static_cast<WPARAM>(-1) ? ModelOf(hwnd).selectionStart()
                                                : std::min<size_t>(index, text.size());
  // The search begins one character before `at`, so an index on a line feed still belongs to the
  // line it ends. In "ab\r\ncde", index 5 finds the line feed at 3, the line starts at 4 and its
  // length is 7 - 4 = 3. Index 0 has nothing before it, so the next line sets the start to 0
  // whatever was found.
  size_t start = text.rfind(u'\n', at == 0 ? std::u16string::npos : at - 1);
  start = (start == std::u16string::npos || at == 0) ? 0 : start + 1;
  size_t end = text.find_first_of(u"\r\n", start);
  return static_cast<LRESULT>((end == std::u16string::npos ? text.size() : end) - start);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      // The model is filled from the window record after the default handling. The outcome is
      // dropped, so creation sends the parent no EN_CHANGE.
      StateOf<EditState>(hwnd).model.SetText(TextOf(hwnd));
      return result;
    }
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // A null pointer counts as empty text. SetText reports a change even when the new text
      // equals the old one, so the parent is notified each time.
      Apply(hwnd, ModelOf(hwnd).SetText(text ? std::u16string_view(text) : std::u16string_view()));
      return TRUE;
    }
    case WM_CHAR: {
      auto c = static_cast<char16_t>(wParam);
      // Ctrl+V and Ctrl+Z arrive as control characters, which TypeChar would ignore, so they are
      // picked out first.
      if (c == kCtrlV) {
        Paste(hwnd);
      } else if (c == kCtrlZ) {
        Apply(hwnd, ModelOf(hwnd).Undo());
      } else {
        Apply(hwnd, ModelOf(hwnd).TypeChar(c));
      }
      return 0;
    }
    case WM_PASTE:
      Paste(hwnd);
      return 0;
    case WM_UNDO:
    case EM_UNDO: {
      bool done = false;
      // With nothing to undo the outcome is empty, Apply does nothing and the message answers
      // FALSE.
      Apply(hwnd, ModelOf(hwnd).Undo(&done));
      return done ? TRUE : FALSE;
    }
    case EM_CANUNDO:
      return ModelOf(hwnd).CanUndo() ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      ModelOf(hwnd).EmptyUndo();
      return 0;
    case EM_GETSEL: {
      EditModel& model = ModelOf(hwnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = model.selectionStart();
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = model.selectionEnd();
      // The result packs both positions into 16-bit halves. Since start never exceeds end, testing
      // the end is enough; the two output pointers still receive the full values.
      if (model.selectionEnd() > 0xFFFF) return -1;
      return MAKELRESULT(model.selectionStart(), model.selectionEnd());
    }
    case EM_SETSEL:
      // The narrowing to 32 bits turns 0xFFFFFFFF into -1, the value SetSelection treats
      // specially.
      ModelOf(hwnd).SetSelection(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      return 0;
    case EM_REPLACESEL: {
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      Apply(hwnd, ModelOf(hwnd).ReplaceSelection(text ? std::u16string_view(text) : std::u16string_view(),
                                                 wParam != 0));
      return 0;
    }
    case EM_LIMITTEXT:
      ModelOf(hwnd).SetLimit(static_cast<uint32_t>(wParam));
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(ModelOf(hwnd).limit());
    case EM_SETREADONLY: {
      DWORD style = StyleOf(hwnd);
      style = wParam ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
      // Only the style is changed here; ModelOf copies the bit into the model when the next
      // message needs it.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
      return TRUE;
    }
    case EM_LINELENGTH:
      return LineLength(hwnd, wParam);
    case EM_SCROLLCARET:
      return TRUE;
    case WM_GETDLGCODE:
      // Tells the dialog manager to leave characters and arrow keys to the edit and to select its
      // text when it is tabbed to. A multiline edit asks for all keys, Enter and Tab included.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             ((StyleOf(hwnd) & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      DefWindowProcW(hwnd, message, wParam, lParam);
      NotifyCommand(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      DefWindowProcW(hwnd, message, wParam, lParam);
      NotifyCommand(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kEdit({WC_EDITW, &EditProc, CS_DBLCLKS, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls
