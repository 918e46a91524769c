// The drive definition dialog's calls into its directed controls (the revision and keying choices and the field
// grid). Until those controls are part of the dialog, each call traces that it is not available and fails; a
// selection read this way is "none".
#include "definition/BaseDriveModDefDlg.h"

BOOL CBaseDriveModDefDlg::SelectedMajorRevision(int*) {
  TraceNotAvailable(u"CMajorRevComboBox::GetSelectedRevision");
  return FALSE;
}
BOOL CBaseDriveModDefDlg::CommitMinorRevisionChoice() {
  TraceNotAvailable(u"CMinorRevComboBox::CommitSelection");
  return FALSE;
}
HRESULT CBaseDriveModDefDlg::RefreshKeyingChoiceFromCache() {
  TraceNotAvailable(u"CElectronicKeyingComboBox::UpdateFromCache");
  return E_NOTIMPL;
}
void CBaseDriveModDefDlg::AllowFieldGridEdits(BOOL) { TraceNotAvailable(u"CModDefGrid::SetAllowEdit"); }
void CBaseDriveModDefDlg::EnableFieldGrid(BOOL) { TraceNotAvailable(u"CModDefGrid::EnableGrid"); }
HRESULT CBaseDriveModDefDlg::UpdateFieldGridCells() {
  TraceNotAvailable(u"CModDefGrid::UpdateCells");
  return E_NOTIMPL;
}

BOOL CBaseDriveModDefDlg::FillMajorRevisionChoice(const CString&, int) {
  TraceNotAvailable(u"CMajorRevComboBox::UpdateRevisionList");
  return FALSE;
}
BOOL CBaseDriveModDefDlg::FillMinorRevisionChoice(const CString&, int) {
  TraceNotAvailable(u"CMinorRevComboBox::UpdateRevisionList");
  return FALSE;
}
BOOL CBaseDriveModDefDlg::SelectedMinorRevision(int*) {
  TraceNotAvailable(u"CMinorRevComboBox::GetSelectedRevision");
  return FALSE;
}
