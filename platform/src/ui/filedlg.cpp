// File dialogs: the frame dialog, the hook's child dialog, the checks of OK, and CFileDialog.
#include "kpl/ui/filedlg.h"

#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/fs/files.h"
#include "kpl/ui/clipboard.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/msgbox.h"
#include "ui/dialog_build.h"
#include "ui/text_util.h"

namespace kpl::ui {
namespace {

// Runs the Open and Save As dialogs and leaves the answer in the caller's OPENFILENAMEW.
// RunFileDialog checks the structure, builds a FileRun and a frame template, and runs them
// modally; FrameProc finds the FileRun in DWLP_USER and hands it commands and CDM_* messages. A
// custom template, hook or CFileDialog gets a child dialog below the frame, told of events by
// WM_NOTIFY. Failure codes end in t_extendedError, one per thread. CFileDialog takes the same
// path, asking the frame by message while its window exists and reading the structure afterwards.
thread_local DWORD t_extendedError = 0;

std::u16string FiledlgTextOf(HWND hwnd) {
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A colon in second place is enough, so a path with a drive letter is not joined to the current
// folder.
bool IsAbsolute(std::u16string_view path) {
  return (path.size() >= 2 && path[1] == u':') || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

// The root of a drive keeps its backslash: "C:\a.txt" gives "C:\", while "C:\dir\a.txt" gives
// "C:\dir". Without a slash the folder is empty.
std::u16string FolderOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, slash == 2 && path[1] == u':' ? 3 : slash));
}

size_t NameOffset(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies `text` into a caller's buffer of `size` characters (cut, NUL-terminated); the size it needs.
LRESULT CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer) {
  // The needed size is returned even when nothing is copied, so a call with size 0 asks for the
  // length: "C:\a" gives 5, the NUL included.
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (out != nullptr && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
  }
  return static_cast<LRESULT>(text.size() + 1);
}

// The state of one running dialog, reached both from FrameProc and from the driver through
// FileDialogActions. It refers to the caller's structure and lives on the stack of RunFileDialog,
// so it must not be used after the modal run.
class FileRun : public FileDialogActions {
 public:
  FileRun(OPENFILENAMEW& ofn, bool save, CFileDialog* object) : ofn_(ofn), save_(save), object_(object) {
    if (ofn.lpstrDefExt != nullptr) defaultExtension_ = ofn.lpstrDefExt;
    const std::u16string initial = ofn.lpstrFile != nullptr ? ofn.lpstrFile : u"";
    // The start folder is the caller's directory if given, else the folder of the initial file
    // name, else the current directory.
    if (ofn.lpstrInitialDir != nullptr && ofn.lpstrInitialDir[0] != 0) folder_ = ofn.lpstrInitialDir;
    else if (!FolderOf(initial).empty()) folder_ = FolderOf(initial);
    else {
      WCHAR current[MAX_PATH + 1] = {};
      folder_.assign(current, GetCurrentDirectoryW(MAX_PATH + 1, current));
    }
    // Pairs of texts up to an empty one; a description without a pattern ends the list too.
    for (LPCWSTR p = ofn.lpstrFilter; p != nullptr && *p != 0;) {
      // For "Text", "*.txt" and the closing empty text, p moves 5 characters to the pattern and
      // then 6 to the empty text, which ends the loop.
      std::u16string description = p;
      p += description.size() + 1;
      std::u16string pattern = p;
      const bool last = pattern.empty();
      filters_.emplace_back(std::move(description), std::move(pattern));
      if (last) break;
      // The pattern has been moved into the list, so its length is read from there.
      p += filters_.back().second.size() + 1;
    }
  }

  // Gives the driver the pairs in one line, such as "Text|*.txt|All|*.*", with no closing bar.
  std::u16string Filter() const {
    std::u16string joined;
    for (const auto& [description, pattern] : filters_)
      joined += (joined.empty() ? u"" : u"|") + description + u"|" + pattern;
    return joined;
  }
  const std::u16string& Folder() const { return folder_; }

  // The path the name field names now ("" for an empty field).
  std::u16string CurrentPath() const {
    std::u16string name = FiledlgTextOf(GetDlgItem(frame_, edt1));
    const size_t first = name.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    name = name.substr(first, name.find_last_not_of(u' ') - first + 1);
    // A folder such as "C:\" already ends in a backslash and gets no second one.
    std::u16string path = IsAbsolute(name) ? name : folder_ + (folder_.ends_with(u'\\') ? u"" : u"\\") + name;
    // The dot is looked for in the name only, so a dot in a folder does not count: with the
    // default extension "txt", "C:\v1.2\readme" becomes "C:\v1.2\readme.txt".
    if (!defaultExtension_.empty() && path.find(u'.', NameOffset(path)) == std::u16string::npos)
      path += u"." + defaultExtension_;
    return path;
  }

  // The hook child's answer to a notification.
  LRESULT Notify(UINT code) {
    // Without a child the answer is 0, which Accept takes as consent.
    if (hook_ == nullptr || !IsWindow(hook_)) return 0;
    // The notification points into this local string, so the receiver may use the path only during
    // the call.
    std::u16string file = CurrentPath();
    OFNOTIFYW notify{{frame_, 0, code}, &ofn_, file.data()};
    return SendMessageW(hook_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
  }

  void Init(HWND frame) {
    // Set before anything else, because CurrentPath, Notify and CreateHookChild all work through
    // frame_.
    frame_ = frame;
    HWND combo = GetDlgItem(frame, cmb1);
    for (const auto& filter : filters_) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.first.c_str()));
    // The index counts from 1. Zero or a value past the list selects the first filter, and an
    // empty list gives 0: index 5 with two filters becomes 1.
    if (ofn_.nFilterIndex == 0 || ofn_.nFilterIndex > filters_.size()) ofn_.nFilterIndex = filters_.empty() ? 0 : 1;
    if (ofn_.nFilterIndex != 0) SendMessageW(combo, CB_SETCURSEL, ofn_.nFilterIndex - 1, 0);
    if (ofn_.lpstrFile != nullptr) SetDlgItemTextW(frame, edt1, ofn_.lpstrFile);
    // Made after the fields are filled, so a hook that queries the frame during its own
    // WM_INITDIALOG finds the name and type in place. On failure IDABORT makes RunFileDialog
    // return FALSE.
    if (!CreateHookChild()) {
      EndDialog(frame, IDABORT);
      return;
    }
    Notify(CDN_INITDONE);
    SetFocus(GetDlgItem(frame, edt1));
  }

  // OK: the checks the flags ask for, the hook's word, then the result.
  void Accept() {
    // Each return without EndDialog leaves the dialog open for another try.
    const std::u16string path = CurrentPath();
    if (path.empty()) return;
    const DWORD flags = ofn_.Flags;
    if (!save_ && (flags & OFN_FILEMUSTEXIST) != 0 && !Exists(path)) {
      MessageBoxW(frame_, (path + u"\nFile not found.\nCheck the file name and try again.").c_str(), Title().c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // Requiring the file also requires its folder, and this check applies to saving too.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0 && !FolderOf(path).empty() && !Exists(FolderOf(path))) {
      MessageBoxW(frame_, (path + u"\nPath does not exist.\nCheck the path and try again.").c_str(),
                  Title().c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // Replacing is what only a user's Yes does: the question unanswered (its default) keeps the file.
    if (save_ && (flags & OFN_OVERWRITEPROMPT) != 0 && Exists(path) &&
        MessageBoxW(frame_, (path + u" already exists.\nDo you want to replace it?").c_str(), Title().c_str(),
                    MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
      return;
    // The NUL needs room as well: a path of 100 characters fails with nMaxFile 100 and fits with
    // 101.
    if (ofn_.lpstrFile == nullptr || path.size() + 1 > ofn_.nMaxFile) {
      // The size needed goes into the first two characters, as the caller's buffer allows.
      if (ofn_.lpstrFile != nullptr && ofn_.nMaxFile >= 1)
        ofn_.lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
      error_ = FNERR_BUFFERTOOSMALL;
      EndDialog(frame_, IDABORT);
      return;
    }
    // The structure is filled before CDN_FILEOK so that the hook can read the result from it. If
    // the hook refuses, these values stay in the caller's buffers while the dialog remains open.
    std::copy(path.begin(), path.end(), ofn_.lpstrFile);
    ofn_.lpstrFile[path.size()] = 0;
    const size_t nameAt = NameOffset(path);
    const size_t dot = path.find(u'.', nameAt);
    // For "C:\dir\a.txt" the name starts at 7 and the extension at 9. Without a dot the extension
    // offset points at the closing NUL.
    ofn_.nFileOffset = static_cast<WORD>(nameAt);
    ofn_.nFileExtension = static_cast<WORD>(dot == std::u16string::npos ? path.size() : dot + 1);
    if (ofn_.lpstrFileTitle != nullptr && ofn_.nMaxFileTitle > 0)
      CopyOut(path.substr(nameAt), ofn_.nMaxFileTitle, reinterpret_cast<LPARAM>(ofn_.lpstrFileTitle));
    if (Notify(CDN_FILEOK) != 0) return;  // the hook refused the name
    // Recorded only once the hook has agreed; RunFileDialog journals it.
    chosen_ = path;
    EndDialog(frame_, IDOK);
  }

  void TypeChanged() {
    // The combo box counts from 0 and reports a negative value for no selection, while
    // nFilterIndex counts from 1. The structure is updated before the notification so that the
    // hook sees the new type.
    const LRESULT index = SendDlgItemMessageW(frame_, cmb1, CB_GETCURSEL, 0, 0);
    if (index < 0) return;
    ofn_.nFilterIndex = static_cast<DWORD>(index + 1);
    Notify(CDN_TYPECHANGE);
  }

  // The frame's answers to the CDM_* messages.
  bool Answer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
      // The name field as typed, whereas CDM_GETFILEPATH adds the folder and default extension.
      // For these queries wParam is the buffer size and lParam the buffer.
      case CDM_GETSPEC:
        *result = CopyOut(FiledlgTextOf(GetDlgItem(frame_, edt1)), wParam, lParam);
        return true;
      case CDM_GETFILEPATH:
        *result = CopyOut(CurrentPath(), wParam, lParam);
        return true;
      case CDM_GETFOLDERPATH:
        *result = CopyOut(folder_, wParam, lParam);
        return true;
      case CDM_SETCONTROLTEXT:
        SetDlgItemTextW(frame_, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam));
        *result = 0;
        return true;
      case CDM_HIDECONTROL:
        ShowWindow(GetDlgItem(frame_, static_cast<int>(wParam)), SW_HIDE);
        *result = 0;
        return true;
      case CDM_SETDEFEXT:
        // A null extension clears the default, and CurrentPath then appends nothing.
        defaultExtension_ = lParam == 0 ? u"" : reinterpret_cast<LPCWSTR>(lParam);
        *result = 0;
        return true;
      default:
        return false;
    }
  }

  void ChooseFile(const std::u16string& path, int filterIndex) override {
    // Index 0 keeps the current type. The type changes before the name is set, and since the hook
    // is told of it and may end the dialog, the next line checks that it still runs.
    if (filterIndex != 0 && static_cast<DWORD>(filterIndex) != ofn_.nFilterIndex) ChangeFileType(filterIndex);
    if (!DialogRunning(frame_)) return;
    SetDlgItemTextW(frame_, edt1, path.c_str());
    // Sent as a click on OK, so a driver's choice passes the same checks in Accept as a user's.
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(frame_, IDOK)));
  }

  void ChangeFileType(int filterIndex) override {
    HWND combo = GetDlgItem(frame_, cmb1);
    if (filterIndex < 1 || static_cast<size_t>(filterIndex) > filters_.size()) {
      Journal("driver", "changeFileType", u"no file type " + Number(filterIndex));
      return;
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE by itself, so the notification follows by hand to reach
    // TypeChanged.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(filterIndex - 1), 0);
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }

  DWORD error() const { return error_; }
  const std::u16string& chosen() const { return chosen_; }
  std::u16string Title() const {
    if (ofn_.lpstrTitle != nullptr) return ofn_.lpstrTitle;
    return save_ ? u"Save As" : u"Open";
  }
  bool save() const { return save_; }
  // Must be called before the modal run, since Init creates the child from custom_.
  void SetCustomTemplate(std::optional<res::DialogTemplate> custom, UINT id) {
    custom_ = std::move(custom);
    customId_ = id;
  }

 private:
  static INT_PTR CALLBACK HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // The child dialog of the custom template (or an empty one) that the hook or the object runs.
  bool CreateHookChild() {
    const bool hooked = (ofn_.Flags & OFN_ENABLEHOOK) != 0 && ofn_.lpfnHook != nullptr;
    // Nobody wants a child dialog, which counts as success.
    if (!custom_ && !hooked && object_ == nullptr) return true;
    // A hook or object without a template still needs a window to receive its messages, so it gets
    // an empty one.
    res::DialogTemplate child = custom_ ? *custom_ : res::DialogTemplate{};
    // Whatever the template says, it must become a borderless part of the frame: the popup,
    // caption and system menu styles are removed.
    child.style = (child.style | WS_CHILD | WS_VISIBLE | DS_CONTROL) & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU);
    child.exStyle |= WS_EX_CONTROLPARENT;
    child.x = 0;
    child.y = kFrameHeight;
    RECT frameRect;
    GetWindowRect(frame_, &frameRect);
    const DialogMetrics metrics = DialogMetricsFor(child.font);
    // Eight vertical dialog units are baseUnits.cy pixels, so a child 40 units high at 16 pixels
    // adds 80 pixels. The frame grows by that much and keeps its width.
    const int extra = MulDiv(child.cy, metrics.baseUnits.cy, 8);
    SetWindowPos(frame_, nullptr, 0, 0, frameRect.right - frameRect.left, frameRect.bottom - frameRect.top + extra,
                 SWP_NOMOVE | SWP_NOZORDER);
    // With an object the messages go to the class library through AfxDlgProc, otherwise to the
    // caller's hook through HookProc. The creation parameter is the OPENFILENAMEW, which the
    // receiver finds in lParam of WM_INITDIALOG.
    DialogSpec spec{&child,
                    ofn_.hInstance,
                    frame_,
                    object_ != nullptr ? &AfxDlgProc : &HookProc,
                    reinterpret_cast<LPARAM>(&ofn_),
                    object_,
                    customId_,
                    CurrentDeliverable(),
                    false};
    hook_ = CreateDialogFromSpec(spec);
    if (hook_ == nullptr) error_ = CDERR_INITIALIZATION;
    return hook_ != nullptr;
  }

 public:
  // In dialog units. It is both the height of the frame's own controls area and the y position of
  // the child, so the two stay adjacent.
  static constexpr int16_t kFrameHeight = 56;

 private:
  OPENFILENAMEW& ofn_;
  bool save_;
  CFileDialog* object_;
  HWND frame_ = nullptr;
  HWND hook_ = nullptr;
  std::u16string folder_;
  std::u16string defaultExtension_;
  // Description and pattern pairs; nFilterIndex 1 means element 0.
  std::vector<std::pair<std::u16string, std::u16string>> filters_;
  std::optional<res::DialogTemplate> custom_;
  UINT customId_ = 0;
  DWORD error_ = 0;
  std::u16string chosen_;
};

// Null until WM_INITDIALOG has stored the pointer, so callers must allow for earlier messages.
FileRun* RunOfFrame(HWND frame) { return reinterpret_cast<FileRun*>(GetWindowLongPtrW(frame, DWLP_USER)); }

INT_PTR CALLBACK FileRun::HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The child keeps no pointer of its own: the run is found through its parent, the frame.
  FileRun* run = RunOfFrame(GetParent(hwnd));
  if (run == nullptr || (run->ofn_.Flags & OFN_ENABLEHOOK) == 0 || run->ofn_.lpfnHook == nullptr) return FALSE;
  return static_cast<INT_PTR>(run->ofn_.lpfnHook(hwnd, message, wParam, lParam));
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before Init runs, because Init creates the child whose messages look the run up here.
    SetWindowLongPtrW(frame, DWLP_USER, lParam);
    reinterpret_cast<FileRun*>(lParam)->Init(frame);
    // FALSE keeps the focus that Init gave the name field.
    return FALSE;
  }
  FileRun* run = RunOfFrame(frame);
  if (run == nullptr) return FALSE;
  LRESULT answer = 0;
  if (run->Answer(message, wParam, lParam, &answer)) {
    // A dialog procedure's return value only says whether it handled the message; the real result
    // travels in DWLP_MSGRESULT.
    SetWindowLongPtrW(frame, DWLP_MSGRESULT, answer);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      run->Accept();
      return TRUE;
    case IDCANCEL:
      EndDialog(frame, IDCANCEL);
      return TRUE;
    case pshHelp:
      run->Notify(CDN_HELP);
      return TRUE;
    case cmb1:
      if (HIWORD(wParam) == CBN_SELCHANGE) run->TypeChanged();
      return TRUE;
    default:
      return FALSE;
  }
}

res::DialogItem Item(const char16_t* cls, uint32_t id, std::u16string title, int16_t x, int16_t y, int16_t cx,
                     int16_t cy, uint32_t style) {
  res::DialogItem item;
  item.windowClass = res::SzOrOrd::Text(cls);
  item.id = id;
  item.title = res::SzOrOrd::Text(std::move(title));
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.style = style | WS_CHILD | WS_VISIBLE;
  return item;
}

// Names no font, so the frame is laid out with base units of 8 x 16: 304 x 56 dialog units are 608
// x 112 pixels.
res::DialogTemplate FrameTemplate(const FileRun& run, DWORD flags) {
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.title = run.Title();
  t.cx = 304;
  t.cy = FileRun::kFrameHeight;
  t.items = {
      Item(WC_STATICW, stc3, u"File &name:", 7, 7, 50, 8, SS_LEFT),
      Item(WC_EDITW, edt1, u"", 60, 5, 180, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL),
      Item(WC_STATICW, stc2, u"Files of &type:", 7, 23, 50, 8, SS_LEFT),
      Item(WC_COMBOBOXW, cmb1, u"", 60, 21, 180, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST),
      Item(WC_BUTTONW, IDOK, run.save() ? u"&Save" : u"&Open", 247, 5, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
      Item(WC_BUTTONW, IDCANCEL, u"Cancel", 247, 21, 50, 14, WS_TABSTOP | BS_PUSHBUTTON),
  };
  // The button ends at 37 + 14 = 51, still inside the frame's 56 units.
  if ((flags & OFN_SHOWHELP) != 0) t.items.push_back(Item(WC_BUTTONW, pshHelp, u"&Help", 247, 37, 50, 14, WS_TABSTOP));
  return t;
}

// Runs a file dialog: TRUE with the structure filled, FALSE when cancelled or failed (t_extendedError).
BOOL RunFileDialog(OPENFILENAMEW* ofn, bool save, CFileDialog* object, const char* api) {
  // Cleared on entry, so that after FALSE a zero means the user cancelled and another value names
  // the failure.
  t_extendedError = 0;
  if (ofn == nullptr || ofn->lStructSize < sizeof(OPENFILENAMEW)) {
    t_extendedError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FileRun run(*ofn, save, object);
  UINT customId = 0;
  if ((ofn->Flags & OFN_ENABLETEMPLATEHANDLE) != 0) {
    // With this flag hInstance holds a global memory block with the template, not a module.
    auto custom = TemplateAt(GlobalLock(reinterpret_cast<HGLOBAL>(ofn->hInstance)));
    GlobalUnlock(reinterpret_cast<HGLOBAL>(ofn->hInstance));
    if (!custom) {
      t_extendedError = CDERR_LOADRESFAILURE;
      return FALSE;
    }
    run.SetCustomTemplate(std::move(custom), 0);
  } else if ((ofn->Flags & OFN_ENABLETEMPLATE) != 0) {
    auto custom = TemplateResource(ofn->hInstance, ofn->lpTemplateName, &customId);
    if (!custom) {
      t_extendedError = CDERR_FINDRESFAILURE;
      return FALSE;
    }
    run.SetCustomTemplate(std::move(custom), customId);
  }
  // The spec points at this template and at `run`, so both must stay alive until RunModalDialog
  // returns.
  const res::DialogTemplate frame = FrameTemplate(run, ofn->Flags);
  ModalSpec spec;
  spec.dialog = DialogSpec{&frame, nullptr, ofn->hwndOwner, &FrameProc, reinterpret_cast<LPARAM>(&run), nullptr, 0,
                           CurrentDeliverable(), true};
  spec.info.kind = save ? test::ModalKind::FileSave : test::ModalKind::FileOpen;
  // The driver sees the id of the custom template, as the frame itself comes from memory and has
  // none.
  spec.info.templateId = customId;
  spec.info.deliverable = spec.dialog.deliverable;
  spec.info.caption = run.Title();
  spec.info.style = ofn->Flags;
  spec.info.filter = run.Filter();
  spec.info.initialDir = run.Folder();
  spec.info.defaultName = ofn->lpstrFile != nullptr ? ofn->lpstrFile : u"";
  spec.info.filterIndex = static_cast<int>(ofn->nFilterIndex);
  spec.api = api;
  spec.category = "filedlg";
  spec.kickIdle = object != nullptr;
  spec.file = &run;
  const INT_PTR result = RunModalDialog(spec);
  t_extendedError = run.error();
  if (result == IDOK) Journal("filedlg", "chosen", run.chosen());
  // Cancel, an abort by Init or Accept, and the -1 of a failed run all become FALSE.
  return result == IDOK ? TRUE : FALSE;
}

}  // namespace
}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false, nullptr, "GetOpenFileNameW"); }
extern "C" BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true, nullptr, "GetSaveFileNameW"); }
extern "C" DWORD CommDlgExtendedError() { return t_extendedError; }

KPL_IMPLEMENT_RUNTIMECLASS(CFileDialog, CDialog, nullptr)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags,
                         LPCWSTR filter, CWnd* parent, DWORD size, BOOL)
    : m_ofn{}, m_bOpenFileDialog(openFileDialog) {
  m_pParentWnd = parent;
  m_ofn.lStructSize = sizeof(OPENFILENAMEW);
  // lpfnHook stays null here; the child dialog is created because RunFileDialog receives the
  // object.
  m_ofn.Flags = flags | OFN_ENABLEHOOK | OFN_EXPLORER;
  m_ofn.hInstance = AfxGetResourceHandle();
  if (defaultExtension != nullptr) {
    // Kept in a member because m_ofn stores only a pointer to the text.
    m_defaultExtension = defaultExtension;
    m_ofn.lpstrDefExt = m_defaultExtension.c_str();
  }
  // At least MAX_PATH characters, filled with zeros. The initial name is cut to one less than the
  // size, so it stays terminated.
  m_fileBuffer.assign(std::max<size_t>(size, MAX_PATH), u'\0');
  if (fileName != nullptr) {
    const std::u16string name(fileName);
    std::copy_n(name.begin(), std::min(name.size(), m_fileBuffer.size() - 1), m_fileBuffer.begin());
  }
  m_ofn.lpstrFile = m_fileBuffer.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
  if (filter != nullptr) {
    m_filter = filter;
    // Turning bars into NULs makes "Text|*.txt" the list of paired texts that the FileRun
    // constructor walks.
    for (char16_t& c : m_filter)
      if (c == u'|') c = 0;
    m_filter.push_back(0);  // the list ends with an empty text
    m_ofn.lpstrFilter = m_filter.c_str();
  }
}

INT_PTR CFileDialog::DoModal() {
  // An owner already in the structure wins, then the parent given to the constructor, then the
  // main window.
  if (m_ofn.hwndOwner == nullptr) {
    if (m_pParentWnd != nullptr) m_ofn.hwndOwner = m_pParentWnd->m_hWnd;
    else if (CWnd* main = AfxGetMainWnd()) m_ofn.hwndOwner = main->m_hWnd;
  }
  const char* api = m_bOpenFileDialog ? "GetOpenFileNameW" : "GetSaveFileNameW";
  // Cancelling and failing both give IDCANCEL; CommDlgExtendedError tells them apart.
  return RunFileDialog(&m_ofn, !m_bOpenFileDialog, this, api) ? IDOK : IDCANCEL;
}

namespace {
CString AskFrame(const CFileDialog& dialog, UINT message) {
  // The object's window is the child dialog, so its parent is the frame that answers CDM_*
  // messages.
  HWND frame = ::GetParent(dialog.m_hWnd);
  const auto needed = static_cast<int>(::SendMessageW(frame, message, 0, 0));
  CString text;
  // A size of 1 is the NUL alone, so there is no text to fetch with a second call.
  if (needed <= 1) return text;
  LPWSTR buffer = text.GetBufferSetLength(needed);
  ::SendMessageW(frame, message, static_cast<WPARAM>(needed), reinterpret_cast<LPARAM>(buffer));
  text.ReleaseBuffer();
  return text;
}
}  // namespace

CString CFileDialog::GetPathName() const {
  // While the dialog is up the path follows the name field; afterwards it is what the structure
  // holds.
  if (m_hWnd != nullptr) return AskFrame(*this, CDM_GETFILEPATH);
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  if (m_hWnd != nullptr) return AskFrame(*this, CDM_GETSPEC);
  const CString path(m_ofn.lpstrFile);
  return path.Mid(static_cast<int>(NameOffset(path.View())));
}

CString CFileDialog::GetFileExt() const {
  const CString name = GetFileName();
  // The last dot counts: "a.tar.gz" has the extension "gz", and GetFileTitle gives "a.tar".
  const int dot = name.ReverseFind(u'.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind(u'.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  if (m_hWnd != nullptr) return AskFrame(*this, CDM_GETFOLDERPATH);
  return CString(FolderOf(CString(m_ofn.lpstrFile).View()).c_str());
}

void CFileDialog::SetControlText(int id, LPCWSTR text) {
  ::SendMessageW(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text));
}

void CFileDialog::HideControl(int id) { ::SendMessageW(::GetParent(m_hWnd), CDM_HIDECONTROL, static_cast<WPARAM>(id), 0); }

void CFileDialog::SetDefExt(LPCWSTR extension) {
  ::SendMessageW(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(extension));
}

// Zero accepts the name; an override that returns nonzero keeps the dialog open.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnTypeChange() {}
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnFileNameChange() {}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // WM_NOTIFY structures start with the NMHDR, so the code can be read before the kind of
  // notification is known.
  const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
  switch (notify->hdr.code) {
    case CDN_INITDONE: OnInitDone(); break;
    case CDN_TYPECHANGE: OnTypeChange(); break;
    case CDN_FOLDERCHANGE: OnFolderChange(); break;
    case CDN_SELCHANGE: OnFileNameChange(); break;
    // The only case that sets *result, as Accept waits for this answer.
    case CDN_FILEOK: *result = OnFileNameOK(); break;
    default: return CDialog::OnNotify(wParam, lParam, result);
  }
  return TRUE;
}
