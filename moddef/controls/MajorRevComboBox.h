// The major firmware revision choice of a drive definition dialog. Its list keeps repeats; with a drive model,
// only the revisions the host lists for the module (kFlagRevisionListed) are listed. A choice is written as the major
// revision of the edited type definition and marks a module-definition change.
#pragma once
#include "controls/RevisionComboBox.h"

class CMajorRevComboBox : public CRevisionComboBox {
 public:
  // `driveModule` may be null (every revision is listed).
  BOOL UpdateRevisionList(const CString& list, int currentRevision, IDriveModule* driveModule);
  // E_FAIL when nothing is selected; else the result of the type definition's write.
  HRESULT WriteToTypeDefinition();
  // The write, then on success a module-definition change.
  HRESULT CommitSelection();

 protected:
  BOOL TakeRevisions(const std::vector<int>& tokens, IDriveModule* driveModule, std::vector<int>& taken) override;
  HRESULT WriteSelection() override { return WriteToTypeDefinition(); }
  void ReportUserChange() override;
  void OnPreviousValueDiffers() override;
  const WCHAR* ClassName() const override { return u"CMajorRevComboBox"; }
  const WCHAR* AddFailedFormat() const override { return u"ERROR: Unable to set major revision. Index: %d"; }
};
