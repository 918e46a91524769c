#include "PVComponents/ResourceDllManager.h"

#include <memory>
#include <new>

#include "PVComponents/FilePath.h"

namespace {
// Deletes the manager when the deliverable unloads.
std::unique_ptr<CResourceDllManager> g_resourceDllManager;
}  // namespace

IMPLEMENT_DYNAMIC(CResourceDllManager, CObject)

CString GetLocaleFileName(HINSTANCE module, LCID locale, LPCWSTR extension) {
  CFilePath own(module);
  CString name = own.GetDirectory();
  name += u"\\";
  name += own.GetFileName(false);
  name += GetLocaleLanguageAbbreviation(locale);
  name += u".";
  name += extension;
  return name;
}

CResourceDllManager* CResourceDllManager::GetInstance() {
  if (!g_resourceDllManager) g_resourceDllManager.reset(new (std::nothrow) CResourceDllManager);
  return g_resourceDllManager.get();
}

CResourceDllManager::CResourceDllManager() : m_hOwnInstance(AfxGetInstanceHandle()) { SetLocale(1033); }

CResourceDllManager::~CResourceDllManager() {
  // Runs when the deliverable unloads, whatever state is current then.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  FreeResourceDll();
}

BOOL CResourceDllManager::SetLocale(LCID locale) {
  if (locale == m_lcid) return TRUE;
  CString name = GetResourceDllName(locale);
  if (!CFilePath(name).Exists()) return FALSE;
  HINSTANCE library = LoadLibraryW(name);
  if (library == nullptr) return FALSE;
  // A locale without abbreviation names the deliverable itself: it is current as it is, and keeping a
  // reference to itself would keep it from ever unloading.
  if (library == m_hOwnInstance) FreeLibrary(library);
  FreeResourceDll();
  AfxSetResourceHandle(library);
  m_lcid = locale;
  m_hResourceDll = library;
  return TRUE;
}

BOOL CResourceDllManager::IsLocaleAvailable(LCID locale) { return CFilePath(GetResourceDllName(locale)).Exists(); }

CString CResourceDllManager::GetResourceDllName(LCID locale) {
  return GetLocaleFileName(m_hOwnInstance, locale, u"dll");
}

BOOL CResourceDllManager::FreeResourceDll() {
  if (m_hResourceDll == nullptr || m_hResourceDll == m_hOwnInstance) return FALSE;
  AfxSetResourceHandle(m_hOwnInstance);
  FreeLibrary(m_hResourceDll);
  return TRUE;
}

BOOL CResourceDllManager::IsResourceDllLoaded() { return m_hOwnInstance != nullptr && m_hResourceDll != nullptr; }

HRESULT CheckResourceDllLoaded() {
  CResourceDllManager* manager = CResourceDllManager::GetInstance();
  return manager != nullptr && manager->IsResourceDllLoaded() ? S_OK : E_FAIL;
}
