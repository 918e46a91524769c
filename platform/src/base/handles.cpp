#include "base/handles.h"

#include <mutex>
#include <unordered_map>

#include "kpl/base/errors.h"
#include "kpl/base/kernel.h"

namespace kpl::handles {
namespace {
struct Table {
  std::mutex lock;
  std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> objects;
  uint32_t next = 0x100;  // small values stay free so they never look like a valid handle
};
Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be closed during static destruction
  return *table;
}
}  // namespace

HANDLE Insert(std::shared_ptr<KernelObject> object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t id;
  do {
    id = t.next;
    t.next = (t.next >= 0x7FFFFFF0u) ? 0x100 : t.next + 4;
  } while (t.objects.count(id) != 0);
  t.objects.emplace(id, std::move(object));
  return HandleFromId(id);
}

std::shared_ptr<KernelObject> Lookup(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(IdFromHandle(h));
  return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(HANDLE h) {
  std::shared_ptr<KernelObject> dropped;  // released outside the lock: destructors may use the table
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = (h == nullptr || h == INVALID_HANDLE_VALUE) ? t.objects.end() : t.objects.find(IdFromHandle(h));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    dropped = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}
}  // namespace kpl::handles

extern "C" BOOL CloseHandle(HANDLE h) { return kpl::handles::Remove(h) ? TRUE : FALSE; }
