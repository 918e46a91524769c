// CWinApp: construction, naming at attachment, help type, registry key.
#include <cstdlib>
#include <string>

#include "kpl/sys/dl.h"
#include "kpl/text/wcs.h"
#include "kpl/ui/app.h"

namespace {

// Replaces an owned text with a malloc'd copy of `text` (null for null).
void Replace(LPCWSTR& owned, LPCWSTR text) {
  // The old text is freed before the new one is copied, so `text` must not point into `owned`.
  std::free(const_cast<WCHAR*>(owned));
  owned = _wcsdup(text);
}

}  // namespace

CWinApp::CWinApp(LPCWSTR appName, AFX_MODULE_STATE* moduleState) : m_pModuleState(moduleState) {
  if (appName != nullptr) m_pszAppName = _wcsdup(appName);
  if (m_pModuleState != nullptr) {
    m_pModuleState->m_pCurrentWinApp = this;
    // The module state shares the pointer and owns no copy, so whatever replaces or frees
    // m_pszAppName has to update it.
    m_pModuleState->m_lpszCurrentAppName = m_pszAppName;
  }
}

CWinApp::~CWinApp() {
  // Clears the state only if this app is still the current one, and does so before the shared name
  // is freed.
  if (m_pModuleState != nullptr && m_pModuleState->m_pCurrentWinApp == this) {
    m_pModuleState->m_pCurrentWinApp = nullptr;
    m_pModuleState->m_lpszCurrentAppName = nullptr;
  }
  for (LPCWSTR text : {m_pszAppName, m_pszExeName, m_pszHelpFilePath, m_pszRegistryKey, m_pszProfileName})
    std::free(const_cast<WCHAR*>(text));
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

// PrepareApp reads the type when it builds the help path, so a later call does not change that
// path.
void CWinApp::EnableHtmlHelp() { m_eHelpType = afxHTMLHelp; }

void CWinApp::SetRegistryKey(LPCWSTR registryKey) {
  Replace(m_pszRegistryKey, registryKey);
  // Copies the name as it is now; it is null if neither the constructor nor PrepareApp has set
  // one.
  Replace(m_pszProfileName, m_pszAppName);
}

void kpl::ui::PrepareApp(CWinApp* app, HINSTANCE instance) {
  if (app == nullptr) return;
  app->m_hInstance = instance;
  WCHAR buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(instance, buffer, MAX_PATH + 1);
  // A path that is cut off reports the full buffer size, MAX_PATH + 1; the names then stay as they
  // were.
  if (length == 0 || length > MAX_PATH) return;
  const std::u16string path(buffer, length);
  const size_t nameStart = path.rfind(u'\\') == std::u16string::npos ? 0 : path.rfind(u'\\') + 1;
  size_t dot = path.rfind(u'.');
  // A dot in a directory name is no extension. "C:\bin\tool.exe" has nameStart 7 and dot 11, hence
  // "tool" and "C:\bin\tool.hlp".
  if (dot == std::u16string::npos || dot < nameStart) dot = path.size();
  const std::u16string title = path.substr(nameStart, dot - nameStart);
  if (app->m_pszExeName == nullptr) app->m_pszExeName = _wcsdup(title.c_str());
  if (app->m_pszAppName == nullptr) {
    app->m_pszAppName = _wcsdup(title.c_str());
    AFX_MODULE_STATE* state = app->m_pModuleState;
    if (state != nullptr && state->m_pCurrentWinApp == app) state->m_lpszCurrentAppName = app->m_pszAppName;
  }
  if (app->m_pszHelpFilePath == nullptr) {
    const std::u16string help = path.substr(0, dot) + (app->m_eHelpType == afxHTMLHelp ? u".chm" : u".hlp");
    app->m_pszHelpFilePath = _wcsdup(help.c_str());
  }
}
