#include "common/CorrelationIntake.h"

#include <map>
#include <mutex>
#include <vector>

#include "PVComponents/TraceLog.h"

namespace correlation_intake {
namespace {

constexpr const WCHAR* kTag = u"  --CorrelationIntake 01";

struct StatusEntry {
  void* object;
  TryAddRefFn tryAddRef;
};
struct ParcelEntry {
  HWND receiver;
  std::shared_ptr<void> parcel;
};

struct Table {
  std::mutex lock;
  Token next = 1;
  std::map<Token, StatusEntry> statuses;
  std::map<Token, ParcelEntry> parcels;
};

// Made on first use and freed with the module's statics (the plug-in's unload, the process's end), with the
// parcels still waiting, unless a status is still registered then: a message of its run may still be handled
// while the statics go away, so the table stays.
// The statics go away under the loader's lock, which a comparison thread may wait for while it holds its own
// locks: the table's lock is only tried here, and a table another thread holds is in use, so it stays.
struct IntakeTableHolder {
  Table* table = new Table;
  ~IntakeTableHolder() {
    bool idle = false;
    {
      std::unique_lock<std::mutex> hold(table->lock, std::try_to_lock);
      idle = hold.owns_lock() && table->statuses.empty();
    }
    if (idle) delete table;
  }
};

Table& table() {
  static IntakeTableHolder holder;
  return *holder.table;
}

}  // namespace

Token RegisterStatus(void* object, TryAddRefFn tryAddRef) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  const Token token = t.next++;
  t.statuses[token] = {object, tryAddRef};
  return token;
}

void UnregisterStatus(Token token) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  t.statuses.erase(token);
}

void* AcquireStatus(Token token) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto found = t.statuses.find(token);
  if (found == t.statuses.end() || !found->second.tryAddRef(found->second.object)) {
    TRACE_DUMP(1, kTag, "ERROR: message for a comparison status that no longer exists: %u",
               static_cast<unsigned>(token));
    return nullptr;
  }
  return found->second.object;
}

Token Deposit(HWND receiver, std::shared_ptr<void> parcel) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  const Token token = t.next++;
  t.parcels[token] = {receiver, std::move(parcel)};
  return token;
}

namespace {

std::shared_ptr<void> Take(Token token) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto found = t.parcels.find(token);
  if (found == t.parcels.end()) return nullptr;
  std::shared_ptr<void> parcel = std::move(found->second.parcel);
  t.parcels.erase(found);
  return parcel;
}

}  // namespace

std::shared_ptr<void> Withdraw(Token token) {
  std::shared_ptr<void> parcel = Take(token);
  if (parcel == nullptr) TRACE_DUMP(1, kTag, "ERROR: message with an unknown record: %u", static_cast<unsigned>(token));
  return parcel;
}

// The parcel, if still there, is freed here, outside the table's lock.
void Cancel(Token token) { Take(token); }

int DropParcelsFor(HWND receiver) {
  std::vector<std::shared_ptr<void>> dropped;  // freed outside the lock
  {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (auto it = t.parcels.begin(); it != t.parcels.end();) {
      if (it->second.receiver == receiver) {
        dropped.push_back(std::move(it->second.parcel));
        it = t.parcels.erase(it);
      } else {
        ++it;
      }
    }
  }
  return static_cast<int>(dropped.size());
}

int PendingParcels() {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  return static_cast<int>(t.parcels.size());
}

}  // namespace correlation_intake
