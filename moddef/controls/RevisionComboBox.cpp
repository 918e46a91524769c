/*
 * Fills a drop-down list with the revisions of a list text and turns the user's choice into a
 * pending change. RebuildRevisionList splits the text with ReadRevisionTokens, lets the derived
 * box pick the values to list, then adds them in ascending order and selects one. OnSelChange
 * calls WriteSelection and, when that succeeds, ReportUserChange. Both record the selection in
 * m_nLastSelection, which is how a repeated choice is recognised.
 */
#include "controls/RevisionComboBox.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "controls/RevisionListText.h"

BEGIN_MESSAGE_MAP(CRevisionComboBox, CComboBox)
  ON_CONTROL_REFLECT(CBN_SELCHANGE, &CRevisionComboBox::OnSelChange)
END_MESSAGE_MAP()

BOOL CRevisionComboBox::GetSelectedRevision(int* revision) {
  const int index = GetCurSel();
  if (index < 0 || revision == nullptr) return FALSE;
  *revision = static_cast<int>(GetItemData(index));
  return TRUE;
}

void CRevisionComboBox::UpdateEnabledState() {
  IModDefDirector* director = GetDirector();
  if (director == nullptr) return;
  EnableWindow(director->CanChangeModuleDefinition() ? TRUE : FALSE);
}

void CRevisionComboBox::TraceRebuild(int step, const CString& message) const {
  CString tag;
  tag.Format(u"  --%s::UpdateRevisionList %02d", ClassName(), step);
  TRACE_DUMP(1, tag, "%s", message.GetString());
}

BOOL CRevisionComboBox::RebuildRevisionList(const CString& list, int currentRevision, IDriveModule* driveModule) {
  // Starts as currentRevision because GetSelectedRevision leaves it alone when nothing is
  // selected, so a first fill does not count as a difference. It must be read before ResetContent
  // drops the selection.
  int previous = currentRevision;
  GetSelectedRevision(&previous);

  if (list.GetLength() > kMaxRevisionListLength) {
    CString message;
    message.Format(u"ERROR: Revision list exceeds max length: %d", list.GetLength());
    TraceRebuild(1, message);
    return FALSE;
  }
  ResetContent();

  const RevisionTokens tokens = ReadRevisionTokens(list.View());
  for (int position : tokens.tooLongTokens) {
    CString message;
    message.Format(u"WARNING: Revision token longer than %d characters skipped. Token: %d", kMaxRevisionTokenLength,
                   position);
    TraceRebuild(4, message);
  }
  std::vector<int> revisions;
  if (!TakeRevisions(tokens.values, driveModule, revisions)) {
    CString message;
    message.Format(u"ERROR: Revision list holds more than %d revisions", kMaxRevisionsInList);
    TraceRebuild(5, message);
    return FALSE;
  }
  // Ascending order puts the highest revision at back(), which the selection for a current
  // revision of 0 relies on.
  if (!revisions.empty()) SortIntsAscending(revisions.data(), static_cast<int>(revisions.size()));

  for (size_t i = 0; i < revisions.size(); ++i) {
    CString text;
    text.Format(u"%d", revisions[i]);
    const int index = AddString(text);
    if (index < 0) {
      CString message;
      message.Format(AddFailedFormat(), static_cast<int>(i));
      TraceRebuild(3, message);
      return FALSE;
    }
    if (SetItemData(index, static_cast<DWORD_PTR>(static_cast<DWORD>(revisions[i]))) < 0) {
      CString message;
      message.Format(u"ERROR: Call to SetItemData failed. nIndex: %d", index);
      TraceRebuild(2, message);
      return FALSE;
    }
  }

  int target = currentRevision;
  if (target == 0 && !revisions.empty() && revisions.back() > 0) target = revisions.back();
  int selected = -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (static_cast<int>(GetItemData(i)) == target) {
      selected = i;
      break;
    }
  }
  // SetCurSel sends no CBN_SELCHANGE, so the handled selection is recorded by hand. A revision
  // that is not listed gives -1, which clears the selection.
  SetCurSel(selected);
  m_nLastSelection = selected;

  if (previous != currentRevision) OnPreviousValueDiffers();
  UpdateEnabledState();
  return TRUE;
}

// The user's choice: a choice of the item handled last changes nothing; a refused write reports nothing.
void CRevisionComboBox::OnSelChange() {
  const int index = GetCurSel();
  if (index == m_nLastSelection) return;
  // Recorded before the write, so choosing the same item again after a refused write does not try
  // again.
  m_nLastSelection = index;
  if (FAILED(WriteSelection())) return;
  ReportUserChange();
}
