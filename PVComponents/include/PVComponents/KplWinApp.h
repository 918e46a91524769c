// The application base of the plug-ins: a CWinApp that selects its locale resource library, and with it
// optionally its locale help file.
#pragma once
#include "kpl/afx.h"
#include "kpl/win32.h"

class CKplWinApp : public CWinApp {
  DECLARE_DYNAMIC(CKplWinApp)

 public:
  // Named by its module's file title, with HTML Help; nothing is loaded yet.
  CKplWinApp();

  // Called by the plug-in's InitInstance: runs the base's, then checks that the locale resource library (and
  // with `useHelpFile` the help file) of locale 1033 is in place. The flag is kept only on success.
  virtual BOOL InitInstanceResources(BOOL useHelpFile);
  // Switches the resource library and, when help files are used, the help file. A failed library switch
  // leaves the help file alone; a failed help switch leaves the new library in place.
  BOOL SetLocale(LCID locale);
  LCID GetLocale();
  // Whether the library (and, when help files are used, the help file) of the locale exists; loads nothing.
  BOOL IsLocaleAvailable(LCID locale);
  // TRUE without help files; else whether library and help file are on the same locale.
  BOOL AreLocalesInSync();
  int ExitInstance() override;

  bool m_bUseHelpFile = false;
};

// The deliverable's application object when it is a CKplWinApp, else null.
CKplWinApp* GetKplApp();
