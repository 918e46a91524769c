/*
 * Fills the minor revision list and writes the selected revision to the director's property cache,
 * so its changes are marked as module property changes. TakeRevisions filters the parsed numbers
 * by range and repeats without asking a drive model. CommitSelection writes and marks;
 * OnPreviousValueDiffers also tells the director that the minor revision changed.
 */
#include "controls/MinorRevComboBox.h"

#include <algorithm>

#include "controls/RevisionListText.h"

namespace {
constexpr int kLowestMinorRevision = 1;
constexpr int kHighestMinorRevision = 255;
}  // namespace

BOOL CMinorRevComboBox::UpdateRevisionList(const CString& list, int currentRevision) {
  return RebuildRevisionList(list, currentRevision, nullptr);
}

// A minor revision is one byte: values outside 1-255 are no revision, and repeats are found by the whole value
// (so 257 is not taken for 1).
BOOL CMinorRevComboBox::TakeRevisions(const std::vector<int>& tokens, IDriveModule*, std::vector<int>& taken) {
  for (int revision : tokens) {
    if (revision < kLowestMinorRevision || revision > kHighestMinorRevision) {
      CString message;
      message.Format(u"WARNING: Minor revision outside %d-%d skipped: %d", kLowestMinorRevision,
                     kHighestMinorRevision, revision);
      TraceRebuild(6, message);
      // A value out of range is traced and passed over; it neither fails the list nor counts
      // towards the limit.
      continue;
    }
    // Repeats are dropped before the limit is tested, so a repeat in a full list does no harm
    // while a further new revision fails it. The tokens 1, 257, 1, 3 give 1, 3.
    if (std::find(taken.begin(), taken.end(), revision) != taken.end()) continue;
    if (static_cast<int>(taken.size()) >= kMaxRevisionsInList) return FALSE;
    taken.push_back(revision);
  }
  return TRUE;
}

HRESULT CMinorRevComboBox::WriteToCache() {
  int revision = 0;
  if (!GetSelectedRevision(&revision)) return E_FAIL;
  IModDefDirector* director = GetDirector();
  IModulePropertyCache* cache = director != nullptr ? director->GetIModulePropertyCache() : nullptr;
  if (cache == nullptr) return E_FAIL;
  return cache->put_MinorRevision(revision);
}

HRESULT CMinorRevComboBox::CommitSelection() {
  const HRESULT hr = WriteToCache();
  // The director cannot be null here, since the write reached the cache through it.
  if (SUCCEEDED(hr)) GetDirector()->MarkChanged(TRUE, FALSE);
  return hr;
}

void CMinorRevComboBox::ReportUserChange() {
  IModDefDirector* director = GetDirector();
  director->OnMinorRevChange();
  director->MarkChanged(TRUE, FALSE);
}

void CMinorRevComboBox::OnPreviousValueDiffers() {
  // Reported only after the cache holds the new revision; a failed write reports nothing.
  if (SUCCEEDED(WriteToCache())) ReportUserChange();
}
