#include "kpl/base/journal.h"

#include <deque>
#include <map>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <thread>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/test/faults.h"

namespace kpl {
namespace {
struct PendingFault {
  int count;
  InjectedFault fault;
};

// A long-running process keeps only the newest entries; older ones are counted, not kept. The bound is both in
// entries and in bytes: an entry's text is what a caller was given (a whole format text, a file's content), so
// its length is outside input, and 10,000 entries of long texts would otherwise hold gigabytes.
constexpr size_t kJournalCapacity = 10000;
constexpr size_t kEntryTextLimit = 4096;                 // characters of one entry's text kept
constexpr size_t kJournalByteBudget = size_t{16} << 20;  // bytes of every kept entry together

// What an entry costs to keep, its strings' characters and a fixed share for the record itself.
size_t EntryBytes(const test::JournalEntry& entry) {
  return sizeof(test::JournalEntry) + entry.category.size() + entry.api.size() +
         entry.text.size() * sizeof(char16_t);
}

struct State {
  std::mutex lock;
  std::deque<test::JournalEntry> entries;
  size_t bytes = 0;           // EntryBytes of every kept entry
  size_t dropped = 0;         // entries let go to keep within the bounds
  size_t cutCharacters = 0;   // characters cut from the end of long texts
  std::map<std::string, std::deque<PendingFault>, std::less<>> pending;
};
State& TheState() {
  static State* state = new State;  // lives for the whole process, also during static destruction
  return *state;
}

}  // namespace

std::optional<InjectedFault> TakeFault(std::string_view api) {
  State& s = TheState();
  std::optional<InjectedFault> taken;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.pending.find(api);
    if (it == s.pending.end() || it->second.empty()) return std::nullopt;
    PendingFault& front = it->second.front();
    taken = front.fault;
    if (--front.count <= 0) it->second.pop_front();
  }
  char text[64];
  snprintf(text, sizeof text, "hr=0x%08X error=%u", static_cast<unsigned>(taken->hr),
           static_cast<unsigned>(taken->lastError));
  std::u16string wide(text, text + strlen(text));
  Journal("fault", api, wide);
  SetLastError(taken->lastError);
  return taken;
}

void Journal(std::string_view category, std::string_view api, std::u16string_view text) {
  const size_t cut = text.size() > kEntryTextLimit ? text.size() - kEntryTextLimit : 0;
  test::JournalEntry entry{std::string(category), std::string(api), std::u16string(text.substr(0, text.size() - cut)),
                           GetCurrentThreadId()};
  const size_t bytes = EntryBytes(entry);
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.cutCharacters += cut;
  while (!s.entries.empty() && (s.entries.size() >= kJournalCapacity || s.bytes + bytes > kJournalByteBudget)) {
    s.bytes -= EntryBytes(s.entries.front());
    s.entries.pop_front();
    ++s.dropped;
  }
  s.bytes += bytes;
  s.entries.push_back(std::move(entry));
}

namespace test {
std::vector<JournalEntry> journal() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.entries.begin(), s.entries.end()};
}

size_t journalDropped() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.dropped;
}

size_t journalCutCharacters() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.cutCharacters;
}

size_t journalBytes() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.bytes;
}

void clearJournal() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.entries.clear();
  s.bytes = 0;
  s.dropped = 0;
  s.cutCharacters = 0;
}

void Faults::failNext(std::string_view api, int count, HRESULT hr, DWORD lastError) {
  if (count <= 0) return;
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.pending[std::string(api)].push_back(PendingFault{count, InjectedFault{hr, lastError}});
}

int Faults::pending(std::string_view api) const {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.pending.find(api);
  int total = 0;
  if (it != s.pending.end())
    for (const PendingFault& f : it->second) total += f.count;
  return total;
}

void Faults::clear() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.pending.clear();
}

Faults& faults() {
  static Faults instance;
  return instance;
}
}  // namespace test
}  // namespace kpl
