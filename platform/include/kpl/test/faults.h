// Test control of the journal and of injected failures.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::test {

struct JournalEntry {
  std::string category;  // "fault", "shell", "msgbox", ...
  std::string api;       // the call that made the entry
  std::u16string text;   // what the call was given or answered
  DWORD threadId;
};

// A copy of the journal, oldest entry first: the newest entries, at most 10,000 and at most 16 MiB of them, each
// text cut after 4,096 characters.
KPL_API std::vector<JournalEntry> journal();
// How many older entries were let go since the journal was last cleared.
KPL_API size_t journalDropped();
// How many characters were cut from the end of long texts since the journal was last cleared.
KPL_API size_t journalCutCharacters();
// What the kept entries cost in bytes (their texts and records).
KPL_API size_t journalBytes();
KPL_API void clearJournal();

class KPL_API Faults {
 public:
  // The next `count` calls of `api` fail with `hr` and leave `lastError` as the last error.
  void failNext(std::string_view api, int count, HRESULT hr, DWORD lastError = 0);
  // Failures still pending for `api`.
  int pending(std::string_view api) const;
  // Forgets every pending failure.
  void clear();
};

KPL_API Faults& faults();

}  // namespace kpl::test
