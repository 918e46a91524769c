// The locale help file of a deliverable: "<folder>\<file title><abbreviation>.chm" beside it, kept as the
// application object's help file path.
#pragma once
#include "kpl/afx.h"
#include "kpl/win32.h"

class CHelpFileManager : public CObject {
  DECLARE_DYNAMIC(CHelpFileManager)

 public:
  // The deliverable's one manager, created on first use (it then selects locale 1033); null when it cannot
  // be created. It is deleted when the deliverable unloads.
  static CHelpFileManager* GetInstance();

  // Points the application's help file path at the help file of the locale; FALSE when its file is missing
  // (nothing changes) or the path cannot be copied (the application is left without one). The locale already
  // selected answers TRUE at once.
  BOOL SetLocale(LCID locale);
  BOOL IsLocaleAvailable(LCID locale);
  CString GetHelpFileName(LCID locale);
  // The application's help file path names an existing file and is, ignoring case, the one of the locale.
  BOOL IsHelpFileLoaded();

  LCID m_lcid = 0;  // the locale of the help file selected

 protected:
  CHelpFileManager() = default;
};

// S_OK when the manager exists and its help file is the application's; else E_FAIL.
HRESULT CheckHelpFileLoaded();
// Replaces the application's help file path with a copy of `path`; FALSE when the copy cannot be made (the
// application is then left without a help file path).
BOOL SetAppHelpFilePath(LPCWSTR path);
