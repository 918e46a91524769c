// The save-as dialog of a node file export: default extension "dno", a filter chosen by the exported device,
// and a custom part (template 104). When the user picks another file type, the typed name follows it: the
// old type's ending is replaced by the new one's (RewriteNameForFileType).
#pragma once
#include "kpl/afx.h"

class CNodeFileSaveAsExtDlg : public CFileDialog {
 public:
  // `filterSelector`: the filter of string 8008 when set, else that of 8007.
  CNodeFileSaveAsExtDlg(LPCWSTR fileName, CWnd* parent, BOOL filterSelector);

 protected:
  BOOL OnInitDialog() override;
  void OnTypeChange() override;
  BOOL OnFileNameOK() override;

 private:
  CString m_strFilter;  // the filter text as the resource holds it, '|' between the fields
  int m_nLastFilterIndex = 1;
};
