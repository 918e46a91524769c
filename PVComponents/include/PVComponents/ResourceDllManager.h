// The locale resource library of a deliverable: a bundle beside the deliverable named by its file title and
// the locale's language abbreviation ("C:\Program Files\X\TarnwickFRA.dll" for Tarnwick.dll and 1036), made
// the module state's current resource handle while it is selected.
#pragma once
#include "kpl/afx.h"
#include "kpl/win32.h"

// The file of a module's locale: <folder of the module>\<file title><abbreviation>.<extension>. A locale
// without abbreviation names the module's own title.
CString GetLocaleFileName(HINSTANCE module, LCID locale, LPCWSTR extension);

class CResourceDllManager : public CObject {
  DECLARE_DYNAMIC(CResourceDllManager)

 public:
  // The deliverable's one manager, created on first use (it then selects locale 1033); null when it cannot
  // be created. It is deleted when the deliverable unloads.
  static CResourceDllManager* GetInstance();
  // Gives the deliverable's own resources back and frees the library it holds.
  ~CResourceDllManager() override;

  // Loads the library of the locale and makes it current; FALSE (keeping the current one) when its file is
  // missing or does not load. The locale already selected answers TRUE at once.
  BOOL SetLocale(LCID locale);
  // The library of the locale exists.
  BOOL IsLocaleAvailable(LCID locale);
  CString GetResourceDllName(LCID locale);
  // Makes the deliverable's own instance current again and frees the library held, unless that is the
  // deliverable itself (then FALSE). The members stay as they are.
  BOOL FreeResourceDll();
  BOOL IsResourceDllLoaded();

  LCID m_lcid = 0;                    // the locale of the library held
  HINSTANCE m_hOwnInstance = nullptr;  // the deliverable
  HINSTANCE m_hResourceDll = nullptr;  // the library held, the current resource handle

 protected:
  CResourceDllManager();
};

// S_OK when the manager exists and holds a library; else E_FAIL.
HRESULT CheckResourceDllLoaded();
