// The cache manager and its entries. Its own mutex guards the entries; the device identifications (a
// request of up to 10 s each) run with no lock held, and the trace lines are written afterwards under the
// log file lock, so that no logging thread waits for the network.
#include "transport/CachedTargets.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "messaging/DtlDiagnostics.h"
#include "transport/DtlForwarders.h"
#include "transport/TargetAlias.h"

namespace {

// This status and the extended status below are expected ping failures, which PingIntoIdentity
// reports to its caller but keeps out of the trace.
constexpr DWORD kPingBadAsaPath = 138;
constexpr DWORD kPingUnconnectedTimeout = 0x0204;
constexpr int kCachedTargetDtlLogBoth = 3;

struct CachedTargetEntry {
  std::string path;
  std::vector<BYTE> bytes;  // empty: the entry is empty
  // Zero when the entry is stored, and filled in later, once the ping has run without the lock.
  ScoutlistIdentity identity{};
};

// The entries form a ring that is overwritten in turn, the oldest first. The methods take no lock
// themselves, so callers hold `lock` around them and around direct use of the entries.
class ScoutlistCachedTargetManager {
 public:
  std::mutex lock;
  CachedTargetEntry entries[kCachedTargetEntries];
  WORD current = 0;  // 0 none, else 1 to 4

  // The next entry number, cyclically.
  WORD Advance() {
    // Steps 0 to 1, 3 to 4 and 4 back to 1, so after the first step the number is never 0.
    current = static_cast<WORD>(current % kCachedTargetEntries + 1);
    return current;
  }
  // Takes entry numbers from 1 to 4. The 0 that means none must not be passed, as it would index
  // before the array.
  CachedTargetEntry& Entry(WORD number) { return entries[number - 1]; }
  bool AnyHeld() const {
    return std::any_of(std::begin(entries), std::end(entries), [](const CachedTargetEntry& e) { return !e.bytes.empty(); });
  }
};

// Guards only the shared pointer below, not what it points to. It is never held together with a
// manager's own lock.
std::mutex g_cachedTargetManagerLock;
std::shared_ptr<ScoutlistCachedTargetManager> g_cachedTargetManager;

// Without `create` the answer may be null. The returned handle keeps the manager alive for the
// caller even if another thread drops it meanwhile.
std::shared_ptr<ScoutlistCachedTargetManager> TakeCachedTargetManager(bool create) {
  std::lock_guard<std::mutex> guard(g_cachedTargetManagerLock);
  if (!g_cachedTargetManager && create) {
    g_cachedTargetManager = std::make_shared<ScoutlistCachedTargetManager>();
    if (as_IsConsoleEchoOn()) as_ConsolePrintf("\n\nINFO: Scoutlist Cached Target Manager Initialized\n");
  }
  return g_cachedTargetManager;
}

// Lets go of the process's manager; it is destroyed when its last holder lets go of it.
void DropCachedTargetManager(const std::shared_ptr<ScoutlistCachedTargetManager>& manager) {
  std::lock_guard<std::mutex> guard(g_cachedTargetManagerLock);
  // Another thread may already have dropped this manager, and a new one may have been made since;
  // that one must stay.
  if (g_cachedTargetManager != manager) return;
  g_cachedTargetManager.reset();
  if (as_IsConsoleEchoOn()) as_ConsolePrintf("\nINFO: Scoutlist Cached Target Manager Shutdown\n");
}

void WriteCacheLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // Held over the whole loop so that the lines of one update stay together in the log.
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  for (const std::string& line : lines) as_OutputLine(line.c_str());
}

std::string CacheLine(const char* format, unsigned number) {
  char text[128];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

bool SamePath(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Identifies a target's device; a failure other than the unreachable bridge answers is traced.
bool PingIntoIdentity(const std::vector<BYTE>& target, ScoutlistIdentity* identity, std::vector<std::string>& lines) {
  // PingTarget takes a non-const pointer, so it gets a copy and the caller's bytes cannot change.
  std::vector<BYTE> copy = target;
  std::string errorText;
  DWORD extended = 0;
  const DWORD status = PingTarget(copy.data(), identity, &errorText, &extended);
  if (status != 0 && status != kPingBadAsaPath && extended != kPingUnconnectedTimeout)
    lines.push_back("DTL ERROR from PingTarget() - " + errorText);
  return status == 0;
}

// The bridge of the path, when its target is the same device as the entry's: stored in the next entry.
void CacheAliasTarget(ScoutlistCachedTargetManager& manager, const std::string& path, const ScoutlistIdentity& identity,
                      std::vector<std::string>& lines) {
  const std::string alias = ScoutlistPathAlias(path.c_str());
  if (alias.empty()) return;
  void* aliasTarget = nullptr;
  DWORD error = 0;
  if (TzOnlineCreateTargetFromPathString(&aliasTarget, alias.c_str(), &error, 0) != 0 || aliasTarget == nullptr) return;
  uint16_t size = 0;
  if (DtlGetTargetSize(aliasTarget, &size) == 0) {
    // The library's size leaves out 4 bytes of the target, so a reported 20 means 24 to copy. The
    // entry needs its own copy because the target is destroyed below.
    const std::vector<BYTE> bytes(static_cast<BYTE*>(aliasTarget), static_cast<BYTE*>(aliasTarget) + size + 4);
    ScoutlistIdentity aliasIdentity{};
    if (PingIntoIdentity(bytes, &aliasIdentity, lines) && aliasIdentity.vendorId == identity.vendorId &&
        aliasIdentity.serialNumber == identity.serialNumber) {
      // Locked only now, after the ping, and the caller must not hold this lock already, since
      // std::mutex is not recursive. The alias takes the next entry, for example 1 after a path
      // stored in 4, and replaces what was there.
      std::lock_guard<std::mutex> guard(manager.lock);
      const WORD number = manager.Advance();
      CachedTargetEntry& entry = manager.Entry(number);
      entry.path = alias;
      entry.bytes = bytes;
      entry.identity = aliasIdentity;
      lines.push_back(CacheLine(" - Alias Data Cache #%u Saved", number));
    }
  }
  DtlDestroyTarget(aliasTarget);
}

}  // namespace

bool IsCachedTargetManagerAlive() { return TakeCachedTargetManager(false) != nullptr; }

// A lookup creates the manager if there is none. The same path can sit in several entries with
// different target bytes; unless an alias match returns first, the highest-numbered one wins, so
// entries 1 and 3 give 3.
DWORD FindCachedTarget(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  const auto manager = TakeCachedTargetManager(true);
  const std::string alias = ScoutlistPathAlias(path);
  std::lock_guard<std::mutex> guard(manager->lock);
  DWORD found = 0;
  for (WORD number = 1; number <= kCachedTargetEntries; ++number) {
    const CachedTargetEntry& entry = manager->Entry(number);
    if (entry.bytes.empty() || !SamePath(entry.path, path)) continue;
    found = number;
    if (alias.empty()) continue;
    for (WORD other = 1; other <= kCachedTargetEntries; ++other) {
      const CachedTargetEntry& bridge = manager->Entry(other);
      if (!bridge.bytes.empty() && SamePath(bridge.path, alias.c_str()) &&
          bridge.identity.vendorId == entry.identity.vendorId &&
          bridge.identity.serialNumber == entry.identity.serialNumber)
        return other;
    }
  }
  return found;
}

DWORD UpdateCachedTarget(const BYTE* target, WORD size, const char* path) {
  std::string text = path != nullptr ? path : "";
  // Storing needs target, size and path together, and only a call with none of them counts as
  // empty here. Target bytes without a path fall between the two: they clear the next entry and
  // store nothing.
  const bool storing = target != nullptr && size != 0 && !text.empty();
  const bool emptyCall = target == nullptr && size == 0 && text.empty();
  // An empty call must not create a manager just to free it again.
  const auto manager = TakeCachedTargetManager(!emptyCall);
  if (!manager) return 0;
  std::vector<std::string> lines;
  std::vector<BYTE> stored;
  WORD storedNumber = 0;
  {
    std::lock_guard<std::mutex> guard(manager->lock);
    // Looked up before advancing, so that repeating a known target does not push another entry out
    // of the ring.
    if (target != nullptr && size != 0) {
      for (WORD number = 1; number <= kCachedTargetEntries; ++number) {
        const CachedTargetEntry& entry = manager->Entry(number);
        if (entry.bytes.size() == size && SamePath(entry.path, text.c_str()) &&
            std::memcmp(entry.bytes.data(), target, size) == 0) {
          lines.push_back(CacheLine(" - New Target Data same as Cache #%u Target Data", number));
          // Written with the manager's lock still held, so the order is manager first, then log
          // file. Code that holds the log file lock must not call into the cache, or the two could
          // deadlock.
          WriteCacheLines(lines);
          return 1;
        }
      }
    }
    if (!emptyCall) {
      const WORD number = manager->Advance();
      CachedTargetEntry& entry = manager->Entry(number);
      // Noted before the reset, as it decides which of the two clearing lines is written.
      const bool emptied = !entry.bytes.empty();
      entry = CachedTargetEntry{};
      if (storing) {
        entry.bytes.assign(target, target + size);
        entry.path = text;
        // A private copy, so the ping can run after the lock is released.
        stored = entry.bytes;
        storedNumber = number;
        lines.push_back(CacheLine(" - Target Data Cache #%u Saved", number));
      } else if (!text.empty()) {
        lines.push_back(CacheLine(emptied ? " - Target Data Cache #%u Emptied; Clearing Sollenth Path"
                                          : " - Target Data Cache #%u is Empty; Clearing Sollenth Path",
                                  number));
      }
    }
  }
  if (storing) {
    ScoutlistIdentity identity{};
    PingIntoIdentity(stored, &identity, lines);
    {
      std::lock_guard<std::mutex> guard(manager->lock);
      CachedTargetEntry& entry = manager->Entry(storedNumber);
      // While the ping ran, another thread may have reused this entry. The identity is attached
      // only if the same bytes are still there.
      if (entry.bytes == stored) entry.identity = identity;
    }
    CacheAliasTarget(*manager, text, identity, lines);
  } else if (target == nullptr || size == 0) {
    // An empty call (a path without target counts as one): every entry is emptied and the manager freed.
    {
      std::lock_guard<std::mutex> guard(manager->lock);
      while (manager->AnyHeld()) manager->Entry(manager->Advance()) = CachedTargetEntry{};
      // A caller still holding this manager then starts again at entry 1. The block ends before
      // the drop, so the two locks are not nested.
      manager->current = 0;
    }
    DropCachedTargetManager(manager);
  }
  WriteCacheLines(lines);
  return 0;
}

// The index counts from 0, so the entry number FindCachedTarget returns must be lowered by one. An
// index past 3 skips the cache but is still logged, with size 0.
bool GetCachedTargetData(DWORD index, std::vector<BYTE>* bytes) {
  if (bytes == nullptr) return false;
  bytes->clear();
  if (index < kCachedTargetEntries) {
    const auto manager = TakeCachedTargetManager(true);
    std::lock_guard<std::mutex> guard(manager->lock);
    *bytes = manager->entries[index].bytes;
  }
  char text[96];
  std::snprintf(text, sizeof text, "GetCachedTargetData(0x%p, %u, %u)", static_cast<void*>(bytes->data()),
                static_cast<unsigned>(index), static_cast<unsigned>(bytes->size()));
  LogDtlCall(text, -1, kCachedTargetDtlLogBoth);
  return !bytes->empty();
}
