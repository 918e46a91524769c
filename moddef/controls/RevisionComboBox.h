// What the major and the minor revision choices share: a drop-down list of revisions (text "%d", item data the
// revision) rebuilt from a revision list text, the selection the user last made, and the write of a new
// choice to the director's pending state with the change reported. Each box decides which revisions it takes,
// where its choice is written and which change it reports.
#pragma once
#include <vector>

#include "ModDefCore/ModDefDirectedCtrlBase.h"
#include "kpl/afx.h"

struct IDriveModule;

class CRevisionComboBox : public CComboBox, public CModDefDirectedCtrlBase {
 public:
  CRevisionComboBox() = default;
  CRevisionComboBox(const CRevisionComboBox&) = delete;
  CRevisionComboBox& operator=(const CRevisionComboBox&) = delete;

  // FALSE, with nothing written, when nothing is selected; else the selected revision.
  BOOL GetSelectedRevision(int* revision);
  // Enabled exactly while the director lets the module definition change.
  void UpdateEnabledState();
  // The index of the selection last handled (-1: none).
  int GetLastSelection() const { return m_nLastSelection; }

 protected:
  // Rebuilds the list from `list` and selects `currentRevision` (0: the highest listed revision); TRUE on
  // success. A list that is too long keeps the items; too many revisions or a failed add leave the box empty
  // or partly filled and unselected.
  BOOL RebuildRevisionList(const CString& list, int currentRevision, IDriveModule* driveModule);

  // The revisions the box lists, from the converted tokens: FALSE when the list must fail.
  virtual BOOL TakeRevisions(const std::vector<int>& tokens, IDriveModule* driveModule, std::vector<int>& taken) = 0;
  // Writes the selected revision into the pending state: E_FAIL when nothing is selected.
  virtual HRESULT WriteSelection() = 0;
  // After a write made by the user's choice: the director's change handler, then the change mark.
  virtual void ReportUserChange() = 0;
  // After a rebuild that found a previous value other than the current revision.
  virtual void OnPreviousValueDiffers() = 0;
  // The class name and the text of a failed add in the trace.
  virtual const WCHAR* ClassName() const = 0;
  virtual const WCHAR* AddFailedFormat() const = 0;

  // Traces `message` under "  --<class>::UpdateRevisionList <step>" at level 1.
  void TraceRebuild(int step, const CString& message) const;

  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()

  int m_nLastSelection = -1;
};
