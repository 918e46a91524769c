/*
 * Runs a save dialog in which the typed name follows the chosen file type. OnInitDialog records
 * the starting filter index; OnTypeChange compares against it, rewrites the name in the edit
 * control and records the new index.
 */
#include "NodeFileSaveAsDlg.h"

#include "DrivePageIds.h"
#include "NodeFileName.h"
#include "PVComponents/TextUtilities.h"

namespace {

CString NodeFileFilter(BOOL filterSelector) {
  return LoadResourceText(filterSelector ? drivepage::kStrNodeFileSaveFilterSelected : drivepage::kStrNodeFileSaveFilter);
}

}  // namespace

// A null file name counts as empty and so starts as ".dno". The filter is loaded twice because the
// base class is constructed before m_strFilter exists.
CNodeFileSaveAsExtDlg::CNodeFileSaveAsExtDlg(LPCWSTR fileName, CWnd* parent, BOOL filterSelector)
    : CFileDialog(FALSE, drivepage::kNodeFileExtension,
                  drivepage::WithNodeFileExtension(CString(fileName != nullptr ? fileName : u"")).GetString(),
                  OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_EXPLORER | OFN_ENABLESIZING,
                  NodeFileFilter(filterSelector).GetString(), parent, drivepage::kNodeFileNameCharacters + 1),
      m_strFilter(NodeFileFilter(filterSelector)) {
  m_ofn.hInstance = AfxGetResourceHandle();
  m_ofn.lpTemplateName = MAKEINTRESOURCE(drivepage::kNodeFileSaveTemplate);
  // Filter indexes count from 1, as FilterPattern expects.
  m_ofn.nFilterIndex = 1;
}

BOOL CNodeFileSaveAsExtDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  m_nLastFilterIndex = static_cast<int>(m_ofn.nFilterIndex);
  return TRUE;
}

void CNodeFileSaveAsExtDlg::OnTypeChange() {
  const int index = static_cast<int>(m_ofn.nFilterIndex);
  if (index == m_nLastFilterIndex) return;
  const CString oldPattern = drivepage::FilterPattern(m_strFilter, m_nLastFilterIndex);
  const CString newPattern = drivepage::FilterPattern(m_strFilter, index);
  // Leaving before the index is recorded keeps the last type that had a pattern as the old one.
  if (oldPattern.IsEmpty() || newPattern.IsEmpty()) return;
  m_nLastFilterIndex = index;
  bool quoted = false;
  const CString typed = drivepage::UnquotedFileName(GetFileName(), &quoted);
  if (quoted) MessageBox(LoadResourceText(drivepage::kStrQuotedFileName), nullptr, MB_OK);
  SetControlText(edt1, drivepage::RewriteNameForFileType(typed, oldPattern, newPattern).GetString());
}

BOOL CNodeFileSaveAsExtDlg::OnFileNameOK() {
  UpdateData(TRUE);
  // FALSE accepts the name and lets the dialog close; a nonzero result would keep it open.
  return FALSE;
}
