// The minor firmware revision choice of a drive definition dialog. Its list holds each revision from 1 to 255
// once; a choice is written into the director's property cache and marks a change of module properties.
#pragma once
#include "controls/RevisionComboBox.h"

class CMinorRevComboBox : public CRevisionComboBox {
 public:
  BOOL UpdateRevisionList(const CString& list, int currentRevision);
  // E_FAIL when nothing is selected; else the property cache's write.
  HRESULT WriteToCache();
  // The write, then on success a change of module properties.
  HRESULT CommitSelection();

 protected:
  BOOL TakeRevisions(const std::vector<int>& tokens, IDriveModule* driveModule, std::vector<int>& taken) override;
  HRESULT WriteSelection() override { return WriteToCache(); }
  void ReportUserChange() override;
  void OnPreviousValueDiffers() override;
  const WCHAR* ClassName() const override { return u"CMinorRevComboBox"; }
  const WCHAR* AddFailedFormat() const override { return u"ERROR: Unable to set minor revision. Index: %d"; }
};
