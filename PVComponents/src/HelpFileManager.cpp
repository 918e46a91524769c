/*
 * Keeps a single, lazily created manager that points the MFC application's help path at the chm
 * file of a locale. A locale becomes current only after its file is found and the path is stored,
 * so a failed switch leaves m_lcid unchanged. The loaded check rebuilds the name from that locale
 * and compares it with the application's path.
 */
#include "PVComponents/HelpFileManager.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "PVComponents/FilePath.h"
#include "PVComponents/ResourceDllManager.h"

namespace {
// Deletes the manager when the deliverable unloads; the help file path belongs to the application.
std::unique_ptr<CHelpFileManager> g_helpFileManager;
}  // namespace

IMPLEMENT_DYNAMIC(CHelpFileManager, CObject)

CHelpFileManager* CHelpFileManager::GetInstance() {
  if (!g_helpFileManager) {
    g_helpFileManager.reset(new (std::nothrow) CHelpFileManager);
    // The result is dropped: the manager is handed out even when the file for 1033 is missing.
    if (g_helpFileManager) g_helpFileManager->SetLocale(1033);
  }
  return g_helpFileManager.get();
}

BOOL CHelpFileManager::SetLocale(LCID locale) {
  if (locale == m_lcid) return TRUE;
  CString name = GetHelpFileName(locale);
  if (!CFilePath(name).Exists()) return FALSE;
  if (!SetAppHelpFilePath(name)) return FALSE;
  m_lcid = locale;
  return TRUE;
}

BOOL CHelpFileManager::IsLocaleAvailable(LCID locale) { return CFilePath(GetHelpFileName(locale)).Exists(); }

CString CHelpFileManager::GetHelpFileName(LCID locale) {
  return GetLocaleFileName(AfxGetInstanceHandle(), locale, u"chm");
}

BOOL CHelpFileManager::IsHelpFileLoaded() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr || app->m_pszHelpFilePath == nullptr || !FilePathExists(app->m_pszHelpFilePath)) return FALSE;
  return GetHelpFileName(m_lcid).CompareNoCase(app->m_pszHelpFilePath) == 0;
}

HRESULT CheckHelpFileLoaded() {
  CHelpFileManager* manager = CHelpFileManager::GetInstance();
  return manager != nullptr && manager->IsHelpFileLoaded() ? S_OK : E_FAIL;
}

BOOL SetAppHelpFilePath(LPCWSTR path) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return FALSE;
  // MFC releases this string with free, so it must be a heap copy, not a literal or a CString
  // buffer.
  std::free(const_cast<WCHAR*>(app->m_pszHelpFilePath));
  app->m_pszHelpFilePath = path != nullptr ? _wcsdup(path) : nullptr;
  return app->m_pszHelpFilePath != nullptr;
}
