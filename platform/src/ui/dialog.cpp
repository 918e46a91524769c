// Dialogs built from templates: the dialog window and its items, the dialog class's procedure, EndDialog and
// the Win32 creation calls.
#include <array>
#include <utility>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/res/resource.h"
#include "kpl/sys/dl.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/msgbox.h"
#include "ui/dialog_build.h"
#include "ui/global_memory.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Templates given by address alone are read up to this many bytes (they are the caller's own memory).
constexpr size_t kTrustedTemplateBytes = 0x10000;

// Builds dialogs from templates and supplies their default procedure. The creation calls parse a
// template with TemplateAt or TemplateResource and wrap it in a DialogSpec, which goes to
// CreateDialogFromSpec or, for a modal dialog, to RunModalDialog. CreateDialogFromSpec makes the
// window, stores its state, sets the procedure, adds the items, sends WM_INITDIALOG and then shows
// it. DefDlgProcW offers each message to the dialog procedure first. The DialogState in the window
// record holds the default id, the end flag and the result, and is reached under the table lock or
// through WithWindow.
const char16_t* ItemClassName(const res::SzOrOrd& cls) {
  if (cls.kind == res::SzOrOrd::Kind::Text) return cls.text.c_str();
  if (cls.kind != res::SzOrOrd::Kind::Ordinal) return nullptr;
  switch (cls.ordinal) {
    case res::kButtonClass: return WC_BUTTONW;
    case res::kEditClass: return WC_EDITW;
    case res::kStaticClass: return WC_STATICW;
    case res::kListBoxClass: return WC_LISTBOXW;
    case res::kScrollBarClass: return WC_SCROLLBARW;
    case res::kComboBoxClass: return WC_COMBOBOXW;
    default: return nullptr;
  }
}

std::u16string Describe(const res::SzOrOrd& cls) {
  if (cls.kind == res::SzOrOrd::Kind::Text) return cls.text;
  return u"#" + Number(cls.ordinal);
}

// The caller must hold TableLock for as long as it uses the pointer, which leads into the window
// record. A missing state is created here, so null means there is no such window.
DialogState* DialogStateLocked(HWND hwnd) {
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) return nullptr;
  if (record->dialog == nullptr) record->dialog = std::make_unique<DialogState>();
  return record->dialog.get();
}

// Gives a control the focus as the dialog manager does: an edit's text gets selected.
void FocusControl(HWND control) {
  SetFocus(control);
  // Only controls that report DLGC_HASSETSEL get the selection message; 0 to -1 selects the whole
  // text.
  if ((SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageW(control, EM_SETSEL, 0, -1);
}

// The screen position of a window's client origin (0, 0 for none).
POINT ClientOrigin(HWND hwnd) {
  POINT origin{0, 0};
  if (hwnd != nullptr) ClientToScreen(hwnd, &origin);
  return origin;
}

RECT DialogRect(const res::DialogTemplate& t, const DialogSpec& spec, SIZE units) {
  // Template units are a quarter of the base width and an eighth of the base height. With base
  // units of 8 by 16, a cx of 100 gives 200 pixels and a cy of 50 gives 100.
  const int width = MulDiv(t.cx, units.cx, 4);
  const int height = MulDiv(t.cy, units.cy, 8);
  POINT at{MulDiv(t.x, units.cx, 4), MulDiv(t.y, units.cy, 8)};
  // A child's position is relative to its parent and is used as it stands; the other cases work
  // out a screen position.
  if ((t.style & WS_CHILD) == 0) {
    if ((t.style & DS_CENTER) != 0) {
      // Centres on the owner, or on the screen without one. With an owner from 100 to 500 and a
      // width of 200, the left edge is 100 + (400 - 200) / 2 = 200.
      RECT around{0, 0, KPL_SCREEN_WIDTH, KPL_SCREEN_HEIGHT};
      if (spec.owner != nullptr) GetWindowRect(spec.owner, &around);
      at = POINT{around.left + (around.right - around.left - width) / 2,
                 around.top + (around.bottom - around.top - height) / 2};
    } else if ((t.style & DS_ABSALIGN) == 0) {
      // The template position counts from the owner's client area; without an owner the origin is
      // 0, 0 and the position is taken as absolute.
      const POINT origin = ClientOrigin(spec.owner);
      at.x += origin.x;
      at.y += origin.y;
    }
  }
  return RECT{at.x, at.y, at.x + width, at.y + height};
}

bool CreateItems(HWND dialog, const res::DialogTemplate& t, const DialogSpec& spec, const DialogMetrics& metrics) {
  UINT defaultId = 0;
  for (const res::DialogItem& item : t.items) {
    const char16_t* cls = ItemClassName(item.windowClass);
    // A title that is an ordinal (an icon id) reaches the control as {0xFFFF, ordinal}.
    std::array<char16_t, 3> ordinalTitle{0xFFFF, item.title.ordinal, 0};
    // The pointer leads into this pass's array or the template's own string, both of which outlive
    // the creation call below.
    LPCWSTR title = item.title.kind == res::SzOrOrd::Kind::Ordinal ? ordinalTitle.data() : item.title.text.c_str();
    HWND control = nullptr;
    if (cls != nullptr) {
      // The structure lists cy, cx, y, x, so height comes before width and y before x; swapping
      // them still compiles but misplaces the item. The item id travels in the menu member, as is
      // usual for child windows.
      CREATESTRUCTW cs{item.creationData.empty() ? nullptr : const_cast<uint8_t*>(item.creationData.data()),
                       spec.instance,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)),
                       dialog,
                       MulDiv(item.cy, metrics.baseUnits.cy, 8),
                       MulDiv(item.cx, metrics.baseUnits.cx, 4),
                       MulDiv(item.y, metrics.baseUnits.cy, 8),
                       MulDiv(item.x, metrics.baseUnits.cx, 4),
                       static_cast<LONG>(item.style | WS_CHILD),
                       title,
                       cls,
                       static_cast<DWORD>(item.exStyle | WS_EX_NOPARENTNOTIFY)};
      control = CreateWindowInternal(cs, nullptr);
    }
    if (control == nullptr) {
      Journal("dialog", "CreateDialog",
              u"item " + Number(item.id) + u" of class " + Describe(item.windowClass) + u" could not be made");
      // With DS_NOFAILCREATE a failed item is journaled and skipped. Otherwise the false result
      // makes CreateDialogFromSpec destroy the whole dialog.
      if ((t.style & DS_NOFAILCREATE) == 0) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return false;
      }
      continue;
    }
    if (metrics.font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(metrics.font), FALSE);
    // The first default push button in template order wins. The type is cut out with BS_TYPEMASK
    // because the button types are numbers and not separate bits.
    if (defaultId == 0 && cls != nullptr && IsSystemClassName(cls, WC_BUTTONW) &&
        (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      defaultId = item.id;
  }
  // The lock is taken only after the loop, since creating items and sending them messages runs
  // window procedures that use the table themselves. Without a default button the id becomes IDOK.
  std::lock_guard<std::mutex> guard(TableLock());
  if (DialogState* state = DialogStateLocked(dialog)) state->defaultId = defaultId != 0 ? defaultId : IDOK;
  return true;
}

// Messages whose answer a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
  // For these messages the returned number is itself the answer, such as a brush for the colour
  // messages, so zero has a meaning too.
  return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
         message == 0x0039 /* WM_COMPAREITEM */ || message == 0x002E /* WM_VKEYTOITEM */ ||
         message == 0x002F /* WM_CHARTOITEM */ || message == 0x0037 /* WM_QUERYDRAGICON */;
}

// The push button that shows the dialog's default, when it has one.
void MarkDefaultButton(HWND dialog, UINT oldId, UINT newId) {
  // The old button is reset before the new one is set, so when both ids are equal the button still
  // ends as the default.
  for (auto [id, style] : {std::pair{oldId, BS_PUSHBUTTON}, std::pair{newId, BS_DEFPUSHBUTTON}}) {
    HWND button = GetDlgItem(dialog, static_cast<int>(id));
    if (button == nullptr) continue;
    const LRESULT code = SendMessageW(button, WM_GETDLGCODE, 0, 0);
    // Only controls that call themselves push buttons are restyled; BM_SETSTYLE would turn a check
    // box into a push button.
    if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) SendMessageW(button, BM_SETSTYLE, style, TRUE);
  }
}

const SystemClassRegistrar kDialogClass({WC_DIALOGW, &DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA},
                                        ClassPrecedence::Full);

}  // namespace

namespace {
struct FontModelSlot {
  std::mutex lock;
  DialogFontModel model;
};
FontModelSlot& TheFontModel() {
  static auto* slot = new FontModelSlot;
  return *slot;
}
DialogFontModel CurrentFontModel() {
  FontModelSlot& slot = TheFontModel();
  std::lock_guard<std::mutex> guard(slot.lock);
  // Returned by value, so the model's functions are called without holding the slot's lock.
  return slot.model;
}
}  // namespace

void SetDialogFontModel(DialogFontModel model) {
  FontModelSlot& slot = TheFontModel();
  std::lock_guard<std::mutex> guard(slot.lock);
  slot.model = model;
}

DialogMetrics DialogMetricsFor(const std::optional<res::DialogFont>& font) {
  const DialogMetrics system{SIZE{8, 16}, nullptr};
  const DialogFontModel model = CurrentFontModel();
  // Without a template font or an installed model, the system units of 8 by 16 apply and no font
  // is set.
  if (!font || model.make == nullptr) return system;
  const DialogMetrics made = model.make(*font);
  // An incomplete result is refused as a whole: base units of zero would shrink every item to
  // nothing.
  if (made.font == nullptr || made.baseUnits.cx <= 0 || made.baseUnits.cy <= 0) return system;
  return made;
}

void ReleaseDialogResources(DialogState& state) {
  // The field is cleared as the font is taken out, so a second call on the same state releases
  // nothing.
  HFONT font = std::exchange(state.ownedFont, nullptr);
  const DialogFontModel model = CurrentFontModel();
  if (font != nullptr && model.release != nullptr) model.release(font);
}

std::optional<res::DialogTemplate> TemplateAt(const void* bytes) {
  if (bytes == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // A bare address carries no length, so reading starts from the cap, and FindBlockHolding can put
  // the size of a known block in its place.
  size_t size = kTrustedTemplateBytes;
  FindBlockHolding(bytes, &size);
  std::string error;
  auto parsed = res::ParseDialogTemplate(bytes, size, &error);
  if (!parsed) {
    Journal("dialog", "template", u"unreadable dialog template: " + Utf16FromUtf8(error));
    SetLastError(ERROR_INVALID_DATA);
  }
  return parsed;
}

std::optional<res::DialogTemplate> TemplateResource(HINSTANCE instance, LPCWSTR name, UINT* templateId) {
  // A numeric name gives its id and a string name gives 0, which stands for no id.
  if (templateId != nullptr) *templateId = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<uintptr_t>(name)) : 0;
  std::vector<HINSTANCE> chain;
  // A given instance is searched alone. Without one, the resource module comes before the
  // program's own instance.
  if (instance != nullptr) chain = {instance};
  else chain = {AfxGetResourceHandle(), AfxGetInstanceHandle()};
  for (HINSTANCE module : chain) {
    HRSRC found = FindResourceW(module, name, RT_DIALOG);
    if (found == nullptr) continue;
    const void* bytes = LockResource(LoadResource(module, found));
    const DWORD size = SizeofResource(module, found);
    std::string error;
    // The first module that has the resource settles the matter: if its template is unreadable the
    // call fails and the next module is not tried.
    auto parsed = res::ParseDialogTemplate(bytes, size, &error);
    if (!parsed) {
      Journal("dialog", "template", u"unreadable dialog template: " + Utf16FromUtf8(error));
      SetLastError(ERROR_INVALID_DATA);
    }
    return parsed;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return std::nullopt;
}

std::string CurrentDeliverable() {
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH + 1);
  std::u16string file(path, length);
  // Cuts the module path down to its bare name: a path ending in \app\Tool.exe gives "Tool".
  const size_t slash = file.find_last_of(u"\\/");
  if (slash != std::u16string::npos) file.erase(0, slash + 1);
  const size_t dot = file.rfind(u'.');
  // A dot in first place is kept, so a name such as ".tool" does not become empty.
  if (dot != std::u16string::npos && dot > 0) file.erase(dot);
  return Utf8FromUtf16(file);
}

HWND CreateDialogFromSpec(const DialogSpec& spec) {
  const res::DialogTemplate& t = *spec.dialogTemplate;
  const DialogMetrics metrics = DialogMetricsFor(t.font);
  std::u16string className = WC_DIALOGW;
  // Only a class given by name replaces the dialog class; an ordinal is ignored.
  if (t.windowClass.kind == res::SzOrOrd::Kind::Text) className = t.windowClass.text;
  const RECT rect = DialogRect(t, spec, metrics.baseUnits);
  // WS_VISIBLE is held back so that the dialog is not seen while it is being filled; it is
  // honoured at the end.
  CREATESTRUCTW cs{reinterpret_cast<void*>(spec.param),
                   spec.instance,
                   nullptr,
                   spec.owner,
                   rect.bottom - rect.top,
                   rect.right - rect.left,
                   rect.top,
                   rect.left,
                   static_cast<LONG>(t.style & ~WS_VISIBLE),
                   t.title.c_str(),
                   className.c_str(),
                   t.exStyle};
  HWND dialog = CreateWindowInternal(cs, spec.object);
  if (dialog == nullptr) {
    // No window took over the font, so a temporary state carries it to the release function.
    DialogState unused;
    unused.ownedFont = metrics.font;
    ReleaseDialogResources(unused);
    Journal("dialog", "CreateDialog", u"the dialog window of class " + className + u" could not be made");
    return nullptr;
  }
  {
    // The lock covers only this block, because the calls that follow take it themselves or send
    // messages.
    std::lock_guard<std::mutex> guard(TableLock());
    DialogState* state = DialogStateLocked(dialog);
    state->modal = spec.modal;
    state->baseUnits = metrics.baseUnits;
    // The record now holds the font, so the failure paths below do not release it themselves.
    state->ownedFont = metrics.font;
  }
  SetTemplateOrigin(dialog, spec.templateId, spec.deliverable);
  // Set after the window exists, so the procedure does not see the creation messages; WM_SETFONT
  // below is the first message sent here that can reach it.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(spec.proc));
  if (metrics.font != nullptr) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(metrics.font), FALSE);
  if (!CreateItems(dialog, t, spec, metrics)) {
    DestroyWindow(dialog);
    return nullptr;
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  // The procedure gets the first tab item and the caller's parameter. A nonzero answer asks for
  // the focus to be set here; zero means it has placed the focus itself.
  const LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), spec.param);
  // The procedure may have destroyed the dialog, so the handle is tested before any further use.
  if (!IsWindow(dialog)) {
    Journal("dialog", "CreateDialog", u"the dialog destroyed itself in WM_INITDIALOG");
    return nullptr;
  }
  if (setFocus != 0 && first != nullptr && IsWindow(first)) FocusControl(first);
  // If EndDialog was called during WM_INITDIALOG, DialogRunning is false, and showing the window
  // would undo the hiding.
  if ((t.style & WS_VISIBLE) != 0 && DialogRunning(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

bool DialogRunning(HWND dialog) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(dialog);
  // A window without dialog state counts as running; a destroyed one does not.
  return record != nullptr && (record->dialog == nullptr || !record->dialog->ended);
}

INT_PTR DialogResult(HWND dialog) {
  // Stays -1 for a window that is gone or has not been ended.
  INT_PTR result = -1;
  WithWindow(dialog, [&](WindowRecord& r) {
    if (r.dialog != nullptr && r.dialog->ended) result = r.dialog->result;
  });
  return result;
}

}  // namespace kpl::ui

using namespace kpl::ui;

// GetDialogBaseUnits and MapDialogRect belong to the font model (gfx), which measures the dialog's font.

extern "C" LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc != nullptr) {
    // Cleared before each call, so a result left by an earlier message is not taken as the answer
    // to this one.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(dialog, message, wParam, lParam);
    // A nonzero return means handled, and the real result is then read from DWLP_MSGRESULT. For
    // the direct messages the return value is final even when it is zero, so they do not reach the
    // defaults below.
    if (handled != 0 || AnswersDirectly(message))
      return AnswersDirectly(message) ? handled : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
  }
  switch (message) {
    case WM_INITDIALOG:
      // With a procedure set, WM_INITDIALOG has already been answered above, so this is reached
      // only without one, and TRUE lets the first item get the focus.
      return proc == nullptr ? TRUE : FALSE;
    case WM_CLOSE:
      SendEscape(dialog);
      return 0;
    case DM_GETDEFID: {
      UINT id = 0;
      WithWindow(dialog, [&](WindowRecord& r) { id = r.dialog != nullptr ? r.dialog->defaultId : 0; });
      // The high word marks a valid answer, so a result of 0 can only mean that there is no
      // default id.
      return id != 0 ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      UINT old = 0;
      WithWindow(dialog, [&](WindowRecord& r) {
        if (r.dialog == nullptr) r.dialog = std::make_unique<DialogState>();
        old = r.dialog->defaultId;
        r.dialog->defaultId = static_cast<UINT>(wParam);
      });
      // Called after WithWindow has returned, because it sends messages to the buttons.
      MarkDefaultButton(dialog, old, static_cast<UINT>(wParam));
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // The low word of lParam selects the meaning of wParam: nonzero makes it the control's
      // handle, zero makes it a direction, where a nonzero wParam goes backwards.
      HWND target = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                        : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE);
      if (target != nullptr && IsWindow(target)) FocusControl(target);
      return 0;
    }
    case WM_SETFOCUS: {
      HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
      // The dialog does not keep the focus itself but hands it to its first tab item.
      if (first != nullptr) FocusControl(first);
      return 0;
    }
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

// Ends a dialog by recording the flag and the result and hiding the window, which is not destroyed
// here. The dialog procedure can therefore go on running after the call, and DialogResult can
// still read the result.
extern "C" BOOL EndDialog(HWND dialog, INT_PTR result) {
  bool modal = false;
  if (!WithWindow(dialog, [&](WindowRecord& r) {
        if (r.dialog == nullptr) r.dialog = std::make_unique<DialogState>();
        r.dialog->ended = true;
        r.dialog->result = result;
        modal = r.dialog->modal;
      }))
    return FALSE;
  ShowWindow(dialog, SW_HIDE);
  if (modal) PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

extern "C" HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                           DLGPROC proc, LPARAM param) {
  // When the fault is taken the call fails before anything has been parsed or created.
  if (kpl::TakeFault("CreateDialogIndirectParamW")) return nullptr;
  auto parsed = TemplateAt(dialogTemplate);
  if (!parsed) return nullptr;
  // The spec points into the local template, which stays alive until CreateDialogFromSpec has
  // returned.
  DialogSpec spec{&*parsed, instance, parent, proc, param, nullptr, 0, CurrentDeliverable(), false};
  return CreateDialogFromSpec(spec);
}

extern "C" HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  if (kpl::TakeFault("CreateDialogIndirectParamW")) return nullptr;
  UINT templateId = 0;
  auto parsed = TemplateResource(instance, name, &templateId);
  if (!parsed) return nullptr;
  DialogSpec spec{&*parsed, instance, parent, proc, param, nullptr, templateId, CurrentDeliverable(), false};
  return CreateDialogFromSpec(spec);
}

namespace {
INT_PTR RunWin32Dialog(const kpl::res::DialogTemplate& parsed, HINSTANCE instance, HWND owner, DLGPROC proc,
                       LPARAM param, UINT templateId, const char* api) {
  ModalSpec spec;
  // The last value marks the dialog as modal, which makes EndDialog post the message that wakes
  // the loop. The spec points to the caller's template, so that must live until RunModalDialog
  // returns.
  spec.dialog = DialogSpec{&parsed, instance, owner, proc, param, nullptr, templateId, CurrentDeliverable(), true};
  spec.info.kind = kpl::test::ModalKind::Dialog;
  spec.info.templateId = templateId;
  spec.info.deliverable = spec.dialog.deliverable;
  spec.info.caption = parsed.title;
  spec.api = api;
  return RunModalDialog(spec);
}
}  // namespace

extern "C" INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                           DLGPROC proc, LPARAM param) {
  // Failure is -1 here, since 0 is a result that EndDialog may pass on.
  if (kpl::TakeFault("DialogBoxIndirectParamW")) return -1;
  auto parsed = TemplateAt(dialogTemplate);
  if (!parsed) return -1;
  return RunWin32Dialog(*parsed, instance, owner, proc, param, 0, "DialogBoxIndirectParamW");
}

extern "C" INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  if (kpl::TakeFault("DialogBoxIndirectParamW")) return -1;
  UINT templateId = 0;
  auto parsed = TemplateResource(instance, name, &templateId);
  if (!parsed) return -1;
  // The template id goes along so that the modal run can be matched to its resource; it is 0 for a
  // template found by a string name.
  return RunWin32Dialog(*parsed, instance, owner, proc, param, templateId, "DialogBoxParamW");
}
