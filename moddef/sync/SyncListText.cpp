/*
 * Turns comma-separated list texts into integer vectors capped at sixteen entries: one reader
 * keeps the numbers as they come and counts the surplus, the other keeps the second number of each
 * pair.
 */
#include "sync/SyncListText.h"

#include "PVComponents/TextUtilities.h"

namespace sync_lists {

void ReadParameterListText(const CString& text, std::vector<int>& numbers, int* dropped) {
  ParseIntList(text, numbers);
  const int extra = static_cast<int>(numbers.size()) - kMaxSyncListEntries;
  if (dropped != nullptr) *dropped = extra > 0 ? extra : 0;
  if (extra > 0) numbers.resize(kMaxSyncListEntries);
}

BOOL ReadAdapterPortInstances(const CString& text, std::vector<int>& instances) {
  std::vector<int> numbers;
  ParseIntList(text, numbers);
  instances.clear();
  if (numbers.size() % 2 != 0) return FALSE;
  // Odd indexes hold the instances: "1,40,2,55" gives 40 and 55.
  for (size_t at = 1; at < numbers.size() && static_cast<int>(instances.size()) < kMaxSyncListEntries; at += 2)
    instances.push_back(numbers[at]);
  return TRUE;
}

}  // namespace sync_lists
