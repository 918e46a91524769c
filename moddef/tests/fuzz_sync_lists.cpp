// The synchronisation's list readers from any text: a parameter list (lists 50 and 51) and an adapter port list
// ("port,si,..."); at most 16 entries, the dropped ones counted, nothing read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sync/SyncListText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t units = size / 2;
  // A buffer of exactly the text's length, so that a read past its end is caught.
  std::unique_ptr<char16_t[]> buffer(new char16_t[units == 0 ? 1 : units]);
  for (size_t i = 0; i < units; ++i) buffer[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const CString text(buffer.get(), static_cast<int>(units));

  std::vector<int> numbers;
  int dropped = -1;
  sync_lists::ReadParameterListText(text, numbers, &dropped);
  if (numbers.size() > sync_lists::kMaxSyncListEntries || dropped < 0) abort();
  if (dropped > 0 && numbers.size() != sync_lists::kMaxSyncListEntries) abort();
  // Every entry needs a character of its own, and every further entry a comma before it.
  if (numbers.size() + static_cast<size_t>(dropped) > units) abort();

  std::vector<int> instances;
  const BOOL pairs = sync_lists::ReadAdapterPortInstances(text, instances);
  if (instances.size() > sync_lists::kMaxSyncListEntries) abort();
  if (!pairs && !instances.empty()) abort();
  return 0;
}
