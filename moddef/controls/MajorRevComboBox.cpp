/*
 * Fills the major revision list and writes the selected revision to the director's type
 * definition. TakeRevisions decides which parsed revisions are listed. CommitSelection writes and
 * then marks the change, whereas ReportUserChange only notifies and marks, so the write has to be
 * made separately.
 */
#include "controls/MajorRevComboBox.h"

#include "controls/RevisionListText.h"
#include "services/DriveModuleCodes.h"
#include "services/IDriveModule.h"

BOOL CMajorRevComboBox::UpdateRevisionList(const CString& list, int currentRevision, IDriveModule* driveModule) {
  return RebuildRevisionList(list, currentRevision, driveModule);
}

// The limit is checked before the model is asked, so a list with a 51st revision fails whatever the model
// would say of it.
BOOL CMajorRevComboBox::TakeRevisions(const std::vector<int>& tokens, IDriveModule* driveModule,
                                      std::vector<int>& taken) {
  for (int revision : tokens) {
    if (static_cast<int>(taken.size()) >= kMaxRevisionsInList) return FALSE;
    // Starts as allowed, so a revision is listed when there is no model or when the model leaves
    // the flag untouched.
    LONG allowed = 1;
    if (driveModule != nullptr)
      driveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagRevisionListed, revision, 0,
                                          &allowed);
    // Refused revisions do not count towards the limit, and any answer other than 1 refuses.
    if (allowed == 1) taken.push_back(revision);
  }
  return TRUE;
}

HRESULT CMajorRevComboBox::WriteToTypeDefinition() {
  int revision = 0;
  if (!GetSelectedRevision(&revision)) return E_FAIL;
  IModDefDirector* director = GetDirector();
  ITypeDefinition* typeDefinition = director != nullptr ? director->GetTypeDefinition() : nullptr;
  if (typeDefinition == nullptr) return E_FAIL;
  return typeDefinition->put_MajorRevision(revision);
}

HRESULT CMajorRevComboBox::CommitSelection() {
  const HRESULT hr = WriteToTypeDefinition();
  // A successful write proves the director is there.
  if (SUCCEEDED(hr)) GetDirector()->MarkChanged(FALSE, TRUE);
  return hr;
}

void CMajorRevComboBox::ReportUserChange() {
  IModDefDirector* director = GetDirector();
  director->OnMajorRevChange();
  director->MarkChanged(FALSE, TRUE);
}

void CMajorRevComboBox::OnPreviousValueDiffers() {
  // Cleared before the write, so the remembered selection is gone even when the write fails.
  m_nLastSelection = -1;
  if (SUCCEEDED(WriteToTypeDefinition())) GetDirector()->MarkChanged(FALSE, TRUE);
}
