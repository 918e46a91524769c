/*
 * Lets a drive dialog reach its host through the parent component: one method queries that
 * component for the controller-mode interface, the other builds a question from resource text and
 * has the component show it as a message box.
 */
#include "definition/BaseModDefDlg.h"

#include "ModDefCore/ModDefWinApp.h"
#include "ModDefCore/WindowHandleValue.h"
#include "PVComponents/TextUtilities.h"

IMPLEMENT_DYNAMIC(CBaseModDefDlg, CModDefDlg)

namespace {
constexpr UINT kDefaultQuestion = 104;
constexpr LONG kYesNoExclamation = MB_YESNO | MB_ICONEXCLAMATION;
constexpr LONG kYes = IDYES;
}  // namespace

CBaseModDefDlg::CBaseModDefDlg(UINT templateId, CWnd* parent) : CModDefDlg(templateId, parent) {}

CBaseModDefDlg::~CBaseModDefDlg() = default;

CComPtr<IPVTessarProperties> CBaseModDefDlg::GetIPVTessarProperties() {
  CComPtr<IPVTessarProperties> properties;
  // The query's result can be ignored because the smart pointer stays null unless an interface,
  // already counted for the caller, is written into it.
  if (IUnknown* parent = GetParentComponent())
    parent->QueryInterface(IID_IPVTessarProperties, reinterpret_cast<void**>(&properties));
  return properties;
}

BOOL CBaseModDefDlg::AskYesNo(BOOL* yes, const CString& extraText, UINT textId) {
  CString question = LoadResourceText(textId != 0 ? textId : kDefaultQuestion);
  // Tested before extraText is appended, so extra text alone is never shown as a question.
  if (question.IsEmpty()) return 0;
  question += extraText;
  CComQIPtr<IPVModDefParent> parent(GetParentComponent());
  if (parent == nullptr) return 0;
  const CWinApp* app = AfxGetApp();
  CComBSTR text(question.GetString());
  CComBSTR helpFile(app != nullptr && app->m_pszHelpFilePath != nullptr ? app->m_pszHelpFilePath : u"");
  LONG button = 0;
  if (FAILED(parent->MessageBox(WindowHandleValue(m_hWnd), text, kYesNoExclamation,
                                static_cast<LONG>(GetResourceHelpId(kDefaultQuestion)), helpFile, &button)))
    return 0;
  if (yes != nullptr) *yes = button == kYes ? TRUE : FALSE;
  return 1;
}
