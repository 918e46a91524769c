// The application base of the module definition plug-in: the help file the host names for the module being
// defined becomes the application's help file, in the locale of the plug-in's resources, and the application's
// Help command opens it at the host's topic. Also the functions that turn a resource id into a help context id.
#pragma once
#include "PVComponents/KplWinApp.h"

class CKplModDefWinApp : public CKplWinApp {
  DECLARE_DYNAMIC(CKplModDefWinApp)

 public:
  CKplModDefWinApp() = default;

  // Finds the help file `relativePath` names, for the current locale or else for 1033, and makes it the
  // application's help file with `helpId` as its topic. False (nothing stored, default Help) when neither file
  // exists or the path leaves the program files folder.
  bool SetModuleSpecificHelp(const CString& relativePath, int helpId);
  // "<program files>\<relative path without leading backslashes><language abbreviation>.chm"; empty when the
  // program files folder cannot be found, or when the relative path would lead out of it (a parent component,
  // a colon or a leading slash).
  static CString BuildHelpFilePath(const CString& relativePath, LCID locale);
  // The Help command: the module's own help at its topic, else the default help.
  afx_msg void OnHelp();

  bool HasModuleSpecificHelp() const { return m_bModuleSpecificHelpAvailable; }
  const CString& ModuleSpecificHelpFile() const { return m_csModuleSpecificHelpFile; }
  int ModuleSpecificHelpId() const { return m_nHelpContextId; }

 protected:
  CString m_csModuleSpecificHelpFile;
  int m_nHelpContextId = 0;
  bool m_bModuleSpecificHelpAvailable = false;
};

// The deliverable's application object when it is a CKplModDefWinApp, else null.
CKplModDefWinApp* GetKplModDefApp();

// Help context ids of commands, dialogs, resources (message prompts) and controls.
constexpr UINT GetCommandHelpId(UINT id) { return id + 0x10000; }
constexpr UINT GetDialogHelpId(UINT id) { return id + 0x20000; }
constexpr UINT GetResourceHelpId(UINT id) { return id + 0x30000; }
constexpr UINT GetControlHelpId(UINT id) { return id + 0x50000; }
