// CDialog: modal and modeless dialogs of the class library, command routing to the application, help.
#include "kpl/ui/dialog.h"

#include "kpl/base/journal.h"
#include "kpl/res/resource.h"
#include "kpl/ui/clipboard.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/help.h"
#include "ui/dialog_build.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

using namespace kpl::ui;

// Runs dialogs built from parsed templates and moves values between their controls and C++
// variables. DoModal and the Create functions put the template into a DialogSpec with AfxDlgProc
// as its procedure, and that calls OnInitDialog. OnInitDialog fills the controls through
// UpdateData(FALSE), and OnOK reads them back through UpdateData(TRUE). Each pass hands
// DoDataExchange a fresh CDataExchange, which remembers the last control so that a failure in the
// save pass can return the focus there. Failures travel as a thrown CUserException that UpdateData
// catches.
KPL_IMPLEMENT_RUNTIMECLASS(CDialog, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CUserException, CException, nullptr)

namespace kpl::ui {

// Holds the dialog's handle while CDialog::OnCmdMsg has the application object handle its command;
// each thread has its own value.
thread_local HWND t_commandWindow = nullptr;

// Returns FALSE, meaning not processed, for everything but WM_INITDIALOG. The dialog object must
// be attached to the handle before that message arrives, or OnInitDialog is not called. TRUE lets
// the dialog manager set the default focus.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* dialog = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hwnd));
  return dialog == nullptr ? TRUE : dialog->OnInitDialog();
}

}  // namespace kpl::ui

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
  ON_COMMAND(IDHELP, &CDialog::OnHelpButton)
  ON_MESSAGE(WM_COMMANDHELP, &CDialog::OnCommandHelp)
  ON_MESSAGE(WM_HELP, &CDialog::OnHelpRequest)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent) {
  SetTemplateName(MAKEINTRESOURCEW(templateId));
}

CDialog::CDialog(LPCWSTR templateName, CWnd* parent) : m_pParentWnd(parent) { SetTemplateName(templateName); }

CDialog::~CDialog() = default;

// Text is copied, so the caller's buffer may go away, and m_lpszTemplateName then points into
// m_templateNameText, which must not change on its own. An integer id also becomes the help id; a
// text name leaves m_nIDHelp as it was.
void CDialog::SetTemplateName(LPCWSTR templateName) {
  if (templateName == nullptr) {
    m_lpszTemplateName = nullptr;
  } else if (IS_INTRESOURCE(templateName)) {
    m_lpszTemplateName = templateName;
    m_nIDHelp = LOWORD(reinterpret_cast<uintptr_t>(templateName));
  } else {
    m_templateNameText = templateName;
    m_lpszTemplateName = m_templateNameText.c_str();
  }
}

HWND CDialog::OwnerWindow() const {
  if (m_pParentWnd != nullptr) return m_pParentWnd->m_hWnd;
  if (CWnd* main = AfxGetMainWnd()) return main->m_hWnd;
  return ::GetActiveWindow();
}

namespace {

// The template a CDialog names: a resource, a template in memory, or a global memory block.
std::optional<kpl::res::DialogTemplate> TemplateOf(LPCWSTR name, LPCDLGTEMPLATE memory, HGLOBAL block,
                                                  UINT* templateId) {
  *templateId = 0;
  // The name wins over both indirect sources, which is why InitModalIndirect clears it.
  if (name != nullptr) return TemplateResource(nullptr, name, templateId);
  if (memory != nullptr) return TemplateAt(memory);
  if (block != nullptr) {
    const void* bytes = GlobalLock(block);
    auto parsed = TemplateAt(bytes);
    GlobalUnlock(block);
    return parsed;
  }
  kpl::Journal("dialog", "CDialog", u"a dialog without a template");
  return std::nullopt;
}

}  // namespace

INT_PTR CDialog::DoModal() {
  // Set first so that the early returns below leave the same -1 in the member as they give the
  // caller.
  m_nModalResult = -1;
  if (kpl::TakeFault("DialogBoxIndirectParamW")) return -1;
  UINT templateId = 0;
  auto parsed = TemplateOf(m_lpszTemplateName, m_lpDialogTemplate, m_hDialogTemplate, &templateId);
  if (!parsed) {
    kpl::Journal("dialog", "DoModal", u"no dialog template -> -1");
    return -1;
  }
  ModalSpec spec;
  // The spec points at the local parsed template, which therefore has to outlive the
  // RunModalDialog call.
  spec.dialog = DialogSpec{&*parsed, AfxGetResourceHandle(), OwnerWindow(), &AfxDlgProc, 0, this, templateId,
                           CurrentDeliverable(), true};
  spec.info.kind = kpl::test::ModalKind::Dialog;
  spec.info.templateId = templateId;
  spec.info.deliverable = spec.dialog.deliverable;
  spec.info.caption = parsed->title;
  spec.api = "DoModal";
  spec.kickIdle = true;
  m_nModalResult = RunModalDialog(spec);
  return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCEW(templateId), parent); }

BOOL CDialog::Create(LPCWSTR templateName, CWnd* parent) {
  // A null parent keeps the one given to the constructor. Parent and name are stored before the
  // lookup, so they stay changed even if creation fails.
  if (parent != nullptr) m_pParentWnd = parent;
  SetTemplateName(templateName);
  if (kpl::TakeFault("CreateDialogIndirectParamW")) return FALSE;
  UINT templateId = 0;
  auto parsed = TemplateResource(nullptr, m_lpszTemplateName, &templateId);
  if (!parsed) return FALSE;
  DialogSpec spec{&*parsed, AfxGetResourceHandle(), OwnerWindow(), &AfxDlgProc, 0, this, templateId,
                  CurrentDeliverable(), false};
  return CreateDialogFromSpec(spec) != nullptr;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent, void*) {
  if (parent != nullptr) m_pParentWnd = parent;
  if (kpl::TakeFault("CreateDialogIndirectParamW")) return FALSE;
  auto parsed = TemplateAt(dialogTemplate);
  if (!parsed) return FALSE;
  DialogSpec spec{&*parsed, AfxGetResourceHandle(), OwnerWindow(), &AfxDlgProc, 0, this, 0, CurrentDeliverable(),
                  false};
  return CreateDialogFromSpec(spec) != nullptr;
}

BOOL CDialog::CreateIndirect(HGLOBAL dialogTemplate, CWnd* parent) {
  const auto* bytes = static_cast<LPCDLGTEMPLATE>(GlobalLock(dialogTemplate));
  const BOOL created = bytes != nullptr && CreateIndirect(bytes, parent);
  GlobalUnlock(dialogTemplate);
  return created;
}

// Stores the pointer for a later DoModal without copying or parsing, so the template memory must
// stay valid until then.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent, void*) {
  m_lpDialogTemplate = dialogTemplate;
  m_lpszTemplateName = nullptr;
  if (parent != nullptr) m_pParentWnd = parent;
  return dialogTemplate != nullptr;
}

BOOL CDialog::InitModalIndirect(HGLOBAL dialogTemplate, CWnd* parent) {
  m_hDialogTemplate = dialogTemplate;
  m_lpszTemplateName = nullptr;
  if (parent != nullptr) m_pParentWnd = parent;
  return dialogTemplate != nullptr;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

// Members bound by DDX_Control have no window until this first exchange, so an override calls it
// before using them.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

// Variables read before a failing field keep their new values, and later ones stay untouched.
// CUserException alone is absorbed, and it is deleted here because Fail allocates it with new;
// other exceptions reach the caller.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CDialog::NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

// TRUE in lParam makes wParam a window handle; with 0, as in the two methods above, it is a
// direction.
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control != nullptr) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

void CDialog::SetDefID(UINT id) { ::SendMessageW(m_hWnd, DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Keys are the dialog manager's (Tab, Enter, Escape); for a modeless dialog this is its only way in.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) return ::IsDialogMessageW(m_hWnd, msg);
  return FALSE;
}

BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  // Commands (not notifications) with command ids go on to the application object.
  const auto kind = static_cast<UINT>(code);
  // Ids 0x8000 to 0xEFFF pass. IDOK, which is 1, stops here even when unhandled, and so does a
  // notification such as EN_CHANGE, because of its code.
  if ((kind != CN_COMMAND && kind != CN_UPDATE_COMMAND_UI) || id < 0x8000 || id >= 0xF000) return FALSE;
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return FALSE;
  // Restored afterwards because a handler can open another dialog, whose commands pass through
  // here before this call returns.
  HWND outer = t_commandWindow;
  t_commandWindow = m_hWnd;
  const BOOL handled = app->OnCmdMsg(id, code, extra, handlerInfo);
  t_commandWindow = outer;
  return handled;
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam) {
  // A context given in lParam wins; otherwise a dialog from template 130 asks for
  // HID_BASE_RESOURCE + 130.
  if (lParam == 0 && m_nIDHelp != 0) lParam = static_cast<LPARAM>(HID_BASE_RESOURCE + m_nIDHelp);
  CWinApp* app = AfxGetApp();
  if (lParam == 0 || app == nullptr) return FALSE;
  app->WinHelpInternal(static_cast<DWORD_PTR>(lParam), HELP_CONTEXT);
  return TRUE;
}

LRESULT CDialog::OnHelpRequest(WPARAM, LPARAM) {
  SendMessage(WM_COMMAND, ID_HELP, 0);
  return TRUE;
}

void CDialog::OnHelpButton() { SendMessage(WM_COMMAND, ID_HELP, 0); }

// ---- data exchange -------------------------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = m_pDlgWnd == nullptr ? nullptr : ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (control == nullptr) {
    kpl::Journal("dialog", "DoDataExchange", u"no control " + kpl::ui::Number(id));
    Fail();
  }
  // Recorded after the lookup succeeds, so when a control is absent Fail puts the focus on the one
  // prepared before it.
  m_idLastControl = static_cast<UINT>(id);
  m_bEditLastControl = FALSE;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return control;
}

// Does not return. Focus moves in the save pass alone, where the user has input to correct; in an
// edit control all text is selected so that typing replaces it.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_pDlgWnd != nullptr && m_idLastControl != 0) {
    if (HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int>(m_idLastControl))) {
      ::SetFocus(control);
      if (m_bEditLastControl) ::SendMessageW(control, EM_SETSEL, 0, -1);
    }
  }
  throw new CUserException;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Later passes find the window attached and leave it, so the control is subclassed once.
  if (control.m_hWnd != nullptr) return;
  HWND hwnd = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(hwnd)) {
    kpl::Journal("dialog", "DDX_Control", u"control " + kpl::ui::Number(id) + u" already has an object");
    dx->Fail();
  }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) CWnd::FromHandle(control)->GetWindowText(value);
  else ::SetWindowTextW(control, value);
}

namespace {

// Reads a decimal number in [low, high]; otherwise tells the user and fails the exchange.
int64_t ReadNumber(CDataExchange* dx, HWND control, int64_t low, int64_t high, LPCWSTR complaint) {
  CString text;
  CWnd::FromHandle(control)->GetWindowText(text);
  text.Trim();
  int64_t value = 0;
  // The whole trimmed text has to be a number: an optional sign, then at least one digit. "12a",
  // "+" and an empty field are refused.
  bool ok = !text.IsEmpty();
  int i = 0;
  const bool negative = ok && text[0] == u'-';
  if (ok && (text[0] == u'-' || text[0] == u'+')) i = 1;
  ok = ok && i < text.GetLength();
  for (; ok && i < text.GetLength(); ++i) {
    const char16_t c = text[i];
    ok = c >= u'0' && c <= u'9';
    value = value * 10 + (c - u'0');
    // For int the bound is 2147483648, so "-2147483648" gets through and is negated to INT32_MIN,
    // while the same digits without the sign fail the range check. Stopping here also keeps long
    // input from overflowing int64_t.
    ok = ok && value <= high + 1;  // keeps the value small; the range check follows
  }
  if (negative) value = -value;
  if (!ok || value < low || value > high) {
    // Shown before Fail, which throws and gives the focus back to the field after the box has
    // closed.
    AfxMessageBox(complaint, MB_ICONEXCLAMATION);
    dx->Fail();
  }
  return value;
}

template <class T>
void ExchangeNumber(CDataExchange* dx, int id, T& value, int64_t low, int64_t high, LPCWSTR complaint) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // Assigned after ReadNumber returns, so refused text leaves the variable unchanged.
    value = static_cast<T>(ReadNumber(dx, control, low, high, complaint));
  } else {
    CString text;
    // Widening to long long prints a UINT of 4294967295 as such, not as -1.
    text.Format("%lld", static_cast<long long>(value));
    ::SetWindowTextW(control, text);
  }
}

constexpr const char16_t* kEnterInteger = u"Please enter an integer.";
constexpr const char16_t* kEnterPositive = u"Please enter a positive integer.";

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) {
  ExchangeNumber(dx, id, value, INT32_MIN, INT32_MAX, kEnterInteger);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  ExchangeNumber(dx, id, value, 0, UINT32_MAX, kEnterPositive);
}

void DDX_Text(CDataExchange* dx, int id, long& value) {
  ExchangeNumber(dx, id, value, INT32_MIN, INT32_MAX, kEnterInteger);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
  else ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// An index of -1 means no selection both ways: CB_GETCURSEL returns it as CB_ERR, and CB_SETCURSEL
// clears the selection.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
  else ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
