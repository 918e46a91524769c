/*
 * Lets a module supply its own help file and topic for the application's help command.
 * SetModuleSpecificHelp has to succeed first; until then OnHelp leaves the request to CWinApp.
 */
#include "ModDefCore/ModDefWinApp.h"

#include "PVComponents/FilePath.h"
#include "PVComponents/HelpFileManager.h"
#include "PVComponents/PVPanel.h"
#include "kpl/ui/help.h"
#include "kpl/ui/msgbox.h"

IMPLEMENT_DYNAMIC(CKplModDefWinApp, CKplWinApp)

namespace {
constexpr LCID kModDefWinAppEnglish = 1033;
}  // namespace

CString CKplModDefWinApp::BuildHelpFilePath(const CString& relativePath, LCID locale) {
  // The same rule as a panel's help file: below the program files folder and never outside it.
  return PanelHelpFilePath(relativePath, locale);
}

bool CKplModDefWinApp::SetModuleSpecificHelp(const CString& relativePath, int helpId) {
  CString path = BuildHelpFilePath(relativePath, GetLocale());
  // Falls back to the English file when there is none for the current language.
  if (!FilePathExists(path)) path = BuildHelpFilePath(relativePath, kModDefWinAppEnglish);
  if (!FilePathExists(path)) {
    // A path stored by an earlier call stays, but OnHelp does not read it while this is false.
    m_bModuleSpecificHelpAvailable = false;
    return false;
  }
  m_csModuleSpecificHelpFile = path;
  m_nHelpContextId = helpId;
  m_bModuleSpecificHelpAvailable = CHelpFileManager::GetInstance() != nullptr && SetAppHelpFilePath(path) != FALSE;
  return m_bModuleSpecificHelpAvailable;
}

void CKplModDefWinApp::OnHelp() {
  if (!m_bModuleSpecificHelpAvailable) {
    CWinApp::OnHelp();
    return;
  }
  CString path = m_csModuleSpecificHelpFile;
  // HtmlHelp opens chm files, so "Module.HLP" becomes "Module.chm": cutting three characters keeps
  // the dot. Other extensions are left alone.
  if (path.GetLength() >= 4 && path.Right(4).CompareNoCase(u".HLP") == 0)
    path = path.Left(path.GetLength() - 3) + u"chm";
  if (::HtmlHelpW(::GetActiveWindow(), path, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(m_nHelpContextId)) == nullptr)
    AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP, MB_OK);
}

// Null when the running application is of another class, so callers have to test the result.
CKplModDefWinApp* GetKplModDefApp() { return DYNAMIC_DOWNCAST(CKplModDefWinApp, AfxGetApp()); }
