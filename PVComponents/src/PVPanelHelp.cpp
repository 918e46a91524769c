// CPVPanel::CustomHelp: the help topic of the extended info, opened with HTML Help on the panel window.
#include "PVComponents/PVPanel.h"
#include "host/StringServer.h"

namespace {

constexpr WCHAR kPVPanelHelpSource[] = u"PVPanel";
constexpr WCHAR kPVPanelHelpFunction[] = u"CPVPanel::CustomHelp";

void PVPanelHelpLog(const WCHAR* message, int line) { LogPanelFailure(kPVPanelHelpSource, message, kPVPanelHelpFunction, line); }

// The host's resolved path of a help file name, into `file`.
HRESULT ResolveHelpFile(CString& file) {
  IModuleSpecificFileFind* finder = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ModuleSpecificFileFind, nullptr, CLSCTX_ALL,
                                IID_IModuleSpecificFileFind, reinterpret_cast<void**>(&finder));
  if (FAILED(hr) || finder == nullptr) {
    PVPanelHelpLog(u"Failed to create ModuleSpecificFileFind.", __LINE__);
    // A success code with a null pointer becomes E_FAIL, so the caller does not take it for a
    // resolved path.
    return FAILED(hr) ? hr : E_FAIL;
  }
  BSTR name = file.AllocSysString();
  BSTR resolved = nullptr;
  hr = finder->FindFile(name, &resolved);
  SysFreeString(name);
  finder->Release();
  if (FAILED(hr)) {
    // SysFreeString accepts null, so whatever the finder left behind is freed on this path too.
    SysFreeString(resolved);
    PVPanelHelpLog(u"Failed to find resolved path.", __LINE__);
    return hr;
  }
  file = resolved != nullptr ? CString(resolved) : CString();
  SysFreeString(resolved);
  return S_OK;
}

}  // namespace

// The file and the topic id fall back separately: without m_pHelpFile the application's help file
// is used, without m_pHelpID the panel's m_nIDHelp. Only a file from m_pHelpFile goes through the
// host's finder, and a failure there ends the call with its error and no message box. When HTML
// Help cannot open the topic, the user is told and the result is still S_OK.
HRESULT CPVPanel::CustomHelp() {
  CWinApp* app = AfxGetApp();
  CString file = m_pHelpFile ? *m_pHelpFile
                             : CString(app != nullptr && app->m_pszHelpFilePath != nullptr ? app->m_pszHelpFilePath
                                                                                             : u"");
  const LONG helpId = m_pHelpID ? *m_pHelpID : static_cast<LONG>(m_nIDHelp);
  if (m_pHelpFile) {
    const HRESULT hr = ResolveHelpFile(file);
    if (FAILED(hr)) return hr;
  }
  // A WinHelp name stands for the HTML Help file of the same title.
  if (file.GetLength() >= 4 && file.Right(4).CompareNoCase(u".HLP") == 0)
    file = file.Left(file.GetLength() - 3) + u"chm";
  // The cast through DWORD stops a negative id from being sign-extended in a 64-bit build: -1 is
  // passed as 0xFFFFFFFF.
  if (::HtmlHelpW(m_hWnd, file, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(static_cast<DWORD>(helpId))) == nullptr) {
    CString message;
    message.Format("Error: Failed to display help - HtmlHelp: HelpFile = %s, HH_HELP_CONTEXT: = $%x, HelpID: = %d.",
                   file.GetString(), HH_HELP_CONTEXT, static_cast<int>(helpId));
    PVPanelHelpLog(message, __LINE__);
    AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP, MB_OK);
  }
  return S_OK;
}
