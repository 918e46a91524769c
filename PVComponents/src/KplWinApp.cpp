/*
 * Keeps the application's locale in step across two managers, one for the resource DLL and one for
 * the help file. InitInstanceResources comes first: it checks that both are loaded and sets the
 * flag that decides whether later locale calls consult the help manager too. The current locale is
 * read from the resource manager.
 */
#include "PVComponents/KplWinApp.h"

#include "PVComponents/HelpFileManager.h"
#include "PVComponents/ResourceDllManager.h"

IMPLEMENT_DYNAMIC(CKplWinApp, CWinApp)

CKplWinApp::CKplWinApp() { EnableHtmlHelp(); }

BOOL CKplWinApp::InitInstanceResources(BOOL useHelpFile) {
  if (!CWinApp::InitInstance()) return FALSE;
  if (FAILED(CheckResourceDllLoaded())) return FALSE;
  if (useHelpFile && FAILED(CheckHelpFileLoaded())) return FALSE;
  m_bUseHelpFile = useHelpFile != FALSE;
  return TRUE;
}

BOOL CKplWinApp::SetLocale(LCID locale) {
  CResourceDllManager* resources = CResourceDllManager::GetInstance();
  if (resources == nullptr) return FALSE;
  const BOOL switched = resources->SetLocale(locale);
  // Resources switch before help, so FALSE can also mean that only the help file failed to follow;
  // AreLocalesInSync tells the two apart.
  if (switched && m_bUseHelpFile) {
    if (CHelpFileManager* help = CHelpFileManager::GetInstance()) return help->SetLocale(locale);
  }
  return switched;
}

LCID CKplWinApp::GetLocale() {
  CResourceDllManager* resources = CResourceDllManager::GetInstance();
  return resources != nullptr ? resources->m_lcid : 0;
}

BOOL CKplWinApp::IsLocaleAvailable(LCID locale) {
  CResourceDllManager* resources = CResourceDllManager::GetInstance();
  if (resources == nullptr) return FALSE;
  if (!m_bUseHelpFile) return resources->IsLocaleAvailable(locale);
  CHelpFileManager* help = CHelpFileManager::GetInstance();
  return help != nullptr && resources->IsLocaleAvailable(locale) && help->IsLocaleAvailable(locale);
}

BOOL CKplWinApp::AreLocalesInSync() {
  if (!m_bUseHelpFile) return TRUE;
  CResourceDllManager* resources = CResourceDllManager::GetInstance();
  CHelpFileManager* help = CHelpFileManager::GetInstance();
  return resources != nullptr && help != nullptr && resources->m_lcid == help->m_lcid;
}

int CKplWinApp::ExitInstance() { return CWinApp::ExitInstance(); }

// Gives null when the running application is not a CKplWinApp, so callers have to check it.
CKplWinApp* GetKplApp() { return DYNAMIC_DOWNCAST(CKplWinApp, AfxGetApp()); }
