// The dialog base between the definition director and the drive dialogs: a host string server wrapper owned by
// the dialog, the controller-mode interface of the parent component, and a Yes/No question asked through the
// parent component so that the host owns the message box. Only constructed as the base of a drive dialog.
#pragma once
#include "ModDefCore/ModDefDlg.h"
#include "ModDefCore/StringServerWrapper.h"

class CBaseModDefDlg : public CModDefDlg {
  DECLARE_DYNAMIC(CBaseModDefDlg)

 public:
  CBaseModDefDlg(UINT templateId, CWnd* parent);
  ~CBaseModDefDlg() override;

  // The parent component's IPVTessarProperties with a reference of the caller's own; null when the parent
  // does not answer it.
  virtual CComPtr<IPVTessarProperties> GetIPVTessarProperties();

  // Asks the text `textId` (0: the default confirmation question, text 104) followed by `extraText` through
  // the parent component's message box. 1 when the question was asked (*yes TRUE exactly for Yes); 0 when the
  // text is missing or the host could not ask (*yes untouched).
  BOOL AskYesNo(BOOL* yes, const CString& extraText, UINT textId = 0);

 protected:
  CStringServerWrapper m_StringServerWrapper;
};
