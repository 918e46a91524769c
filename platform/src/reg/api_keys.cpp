// The registry calls on keys: open, create, enumerate, query, delete, close.
#include <algorithm>

#include "kpl/reg/batch.h"
#include "kpl/reg/registry.h"
#include "reg/apiutil.h"
#include "reg/keyhandle.h"
#include "reg/names.h"

using kpl::reg::CopyName;
using kpl::reg::InjectedFailure;
using kpl::reg::Key;
using kpl::reg::ResolveKey;
using kpl::reg::SplitKeyPath;
using kpl::reg::Store;
using kpl::reg::Txn;

namespace {

// Looks up `subKey` under `parent`. With `reuseParent`, a null or empty subKey hands back `parent`
// itself instead of a new handle (the old calls do that).
LSTATUS OpenKey(HKEY parent, LPCWSTR subKey, REGSAM access, bool reuseParent, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Declared outside the lambda because the choice of handle below still needs to know whether the
  // path was empty.
  std::vector<std::u16string_view> path;
  uint64_t epoch = 0, id = 0;
  LSTATUS status = Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* base = nullptr;
    if (LSTATUS s = ResolveKey(txn, parent, base); s != ERROR_SUCCESS) return s;
    if (LSTATUS s = SplitKeyPath(subKey, path); s != ERROR_SUCCESS) return s;
    Key* key = txn.tree.FindPath(base, path);
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    // The epoch and id leave the transaction, not the Key pointer; the handle is built from these
    // two, so no pointer into the tree is kept after the read.
    epoch = txn.epoch;
    id = key->id;
    return ERROR_SUCCESS;
  });
  // On failure the caller finds a null handle, because *result was cleared before the lookup.
  if (status != ERROR_SUCCESS) return status;
  *result = (reuseParent && path.empty()) ? parent : kpl::reg::NewKeyHandle(epoch, id, access);
  return ERROR_SUCCESS;
}

// The creating twin of OpenKey: it runs under Modify and makes the path where it doesn't exist.
// With `reuseParent` and an empty path it also hands back `parent` itself.
LSTATUS CreateKey(HKEY parent, LPCWSTR subKey, REGSAM access, bool reuseParent, PHKEY result,
                  LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string_view> path;
  uint64_t epoch = 0, id = 0;
  bool created = false;
  LSTATUS status = Store::Instance().Modify([&](Txn& txn) -> LSTATUS {
    Key* base = nullptr;
    if (LSTATUS s = ResolveKey(txn, parent, base); s != ERROR_SUCCESS) return s;
    if (LSTATUS s = SplitKeyPath(subKey, path); s != ERROR_SUCCESS) return s;
    Key* key = txn.tree.FindOrCreatePath(base, path, created);
    if (key == nullptr) return ERROR_INVALID_PARAMETER;
    // Opening a key that already exists leaves the transaction marked unchanged, although it ran
    // under Modify.
    txn.changed = created;
    epoch = txn.epoch;
    id = key->id;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  *result = (reuseParent && path.empty()) ? parent : kpl::reg::NewKeyHandle(epoch, id, access);
  // Written on success alone; after a failure the caller's disposition keeps its old value.
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// Keys have no class and no recorded write time.
void NoClassNoTime(LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime) {
  // The buffer's capacity is read here, before the next line overwrites it with the class length
  // of 0. With a capacity of 0 there is no room even for the terminator, so nothing is written.
  if (keyClass != nullptr && classLength != nullptr && *classLength > 0) keyClass[0] = 0;
  if (classLength != nullptr) *classLength = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
}

}  // namespace

extern "C" {

// Gives a new handle even for an empty subKey, unlike RegCreateKeyW. The reserved value, class,
// options and security attributes are ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  if (auto failure = InjectedFailure("RegCreateKeyExW")) {
    if (result != nullptr) *result = nullptr;
    return *failure;
  }
  // A null subKey is refused here, while RegCreateKeyW lets it through to mean the key itself.
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  return CreateKey(key, subKey, access, false, result, disposition);
}

// For a null or empty subKey the result is `key` itself, not a second handle, so closing the
// result closes `key` too.
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  if (auto failure = InjectedFailure("RegCreateKeyW")) {
    if (result != nullptr) *result = nullptr;
    return *failure;
  }
  return CreateKey(key, subKey, KEY_ALL_ACCESS, true, result, nullptr);
}

// A null subKey is passed on to the path split instead of being refused as in RegCreateKeyExW. An
// empty path opens the same key again under a new handle with the access asked for here.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (auto failure = InjectedFailure("RegOpenKeyExW")) {
    if (result != nullptr) *result = nullptr;
    return *failure;
  }
  return OpenKey(key, subKey, access, false, result);
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  if (auto failure = InjectedFailure("RegOpenKeyW")) {
    if (result != nullptr) *result = nullptr;
    return *failure;
  }
  return OpenKey(key, subKey, KEY_ALL_ACCESS, true, result);
}

// Each call is a read of its own, and `index` is a position among the subkeys at that moment. A
// caller that adds or deletes subkeys between calls can't rely on earlier indexes.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime) {
  if (name == nullptr || nameLength == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* k = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, k); s != ERROR_SUCCESS) return s;
    if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // The name goes first: if it can't be copied, the call returns before the class and time
    // outputs are touched.
    if (LSTATUS s = CopyName(k->subkeys[index]->name, name, nameLength); s != ERROR_SUCCESS) return s;
    NoClassNoTime(keyClass, classLength, lastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLength) {
  // The wide call updates the length through a pointer, which here points to this function's own
  // parameter, so the caller doesn't learn the name's length.
  return RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

// Reports counts and maximum sizes, each output being optional. Name lengths leave out the
// terminator: with subkeys "Ab" and "Color" the count is 2 and the longest name 5, so an
// enumeration buffer needs 6 units.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                         LPDWORD maxValueNameLength, LPDWORD maxValueSize, LPDWORD securityDescriptorSize,
                         PFILETIME lastWriteTime) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* k = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, k); s != ERROR_SUCCESS) return s;
    // These stay 0 for a key without subkeys or values.
    size_t longestKey = 0, longestName = 0, largest = 0;
    for (const auto& child : k->subkeys) longestKey = std::max(longestKey, child->name.size());
    for (const auto& v : k->values) {
      longestName = std::max(longestName, v.name.size());
      largest = std::max(largest, v.data.size());
    }
    if (subKeys != nullptr) *subKeys = static_cast<DWORD>(k->subkeys.size());
    if (maxSubKeyLength != nullptr) *maxSubKeyLength = static_cast<DWORD>(longestKey);
    if (maxClassLength != nullptr) *maxClassLength = 0;
    if (values != nullptr) *values = static_cast<DWORD>(k->values.size());
    if (maxValueNameLength != nullptr) *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueSize != nullptr) *maxValueSize = static_cast<DWORD>(largest);
    if (securityDescriptorSize != nullptr) *securityDescriptorSize = 0;
    NoClassNoTime(keyClass, classLength, lastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (auto failure = InjectedFailure("RegDeleteKeyW")) return *failure;
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  return Store::Instance().Modify([&](Txn& txn) -> LSTATUS {
    Key* base = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, base); s != ERROR_SUCCESS) return s;
    std::vector<std::u16string_view> path;
    if (LSTATUS s = SplitKeyPath(subKey, path); s != ERROR_SUCCESS) return s;
    Key* target = txn.tree.FindPath(base, path);
    if (target == nullptr) return ERROR_FILE_NOT_FOUND;
    // A root cannot go, nor a key that still has subkeys (callers rely on this to walk a tree).
    if (target->parent == nullptr || !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
    txn.tree.DeleteSubkey(target);
    // Set after the refusals above, so a delete that is turned down leaves the transaction
    // unmarked.
    txn.changed = true;
    return ERROR_SUCCESS;
  });
}

// Removes a key together with what lies below it, without the check for subkeys that RegDeleteKeyW
// makes. An empty path is the special case: the key named by the handle loses its contents but
// stays.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return Store::Instance().Modify([&](Txn& txn) -> LSTATUS {
    Key* base = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, base); s != ERROR_SUCCESS) return s;
    std::vector<std::u16string_view> path;
    if (LSTATUS s = SplitKeyPath(subKey, path); s != ERROR_SUCCESS) return s;
    Key* target = txn.tree.FindPath(base, path);
    if (target == nullptr) return ERROR_FILE_NOT_FOUND;
    if (path.empty()) {
      // Has to be worked out before Clear, after which the key would look empty either way.
      // Clearing a key that was already empty doesn't count as a change.
      txn.changed = !target->subkeys.empty() || !target->values.empty();
      txn.tree.Clear(target);
    } else {
      txn.tree.DeleteSubkey(target);
      txn.changed = true;
    }
    return ERROR_SUCCESS;
  });
}

// The handle is given up on the injected failure path too, so a caller must not close it again
// after that error.
LSTATUS RegCloseKey(HKEY key) {
  if (auto failure = InjectedFailure("RegCloseKey")) {
    kpl::reg::ReleaseKeyHandle(key);  // the failure is reported; the handle does not leak
    return *failure;
  }
  return kpl::reg::ReleaseKeyHandle(key);
}

// Checks that the handle still resolves to a key and returns that status; it starts no write.
LSTATUS RegFlushKey(HKEY key) {
  return Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* k = nullptr;
    return ResolveKey(txn, key, k);
  });
}

}  // extern "C"

namespace kpl::reg {

// The two calls belong in pairs. This one returns nothing, so the batch's status comes from
// EndChangeBatch, and callers should look at it there.
void BeginChangeBatch() { Store::Instance().BeginBatch(); }
LSTATUS EndChangeBatch() { return Store::Instance().EndBatch(); }

}  // namespace kpl::reg
