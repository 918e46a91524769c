/*
 * Translates between the key handles callers hold and the keys of the store's tree. Resolving
 * tries the predefined roots first, then the handle table, whose entry gives a key id to look up
 * in the transaction's tree. Entries hold ids rather than pointers, so a deleted key is noticed at
 * the next use.
 */
#include "reg/keyhandle.h"

#include "kpl/base/errors.h"

namespace kpl::reg {
namespace {
// Table handles are 32-bit ids: a value with high bits set is none, even if its low bits match one.
HANDLE TableHandle(HKEY key) {
  uintptr_t value = reinterpret_cast<uintptr_t>(key);
  return (static_cast<uint64_t>(value) >> 32) != 0 ? nullptr : reinterpret_cast<HANDLE>(key);
}
}  // namespace

int PredefinedRootIndex(HKEY key) {
  uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
  uint64_t high = value >> 32;
  if (high != 0 && high != 0xFFFFFFFFu) return -1;  // neither sign- nor zero-extended
  return RootIndexFromValue(static_cast<uint32_t>(value));
}

LSTATUS ResolveKey(const Txn& txn, HKEY handle, Key*& key) {
  key = nullptr;
  int root = PredefinedRootIndex(handle);
  if (root >= 0) {
    key = txn.tree.Root(root);
    return ERROR_SUCCESS;
  }
  auto opened = handles::Get<KeyHandle>(TableHandle(handle));
  // A handle from another epoch is refused before its id is used, since that id could belong to a
  // different key in this tree.
  if (opened == nullptr || opened->epoch != txn.epoch) return ERROR_INVALID_HANDLE;
  key = txn.tree.FindById(opened->keyId);
  return key == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

HKEY NewKeyHandle(uint64_t epoch, uint64_t keyId, REGSAM access) {
  return reinterpret_cast<HKEY>(handles::Insert(std::make_shared<KeyHandle>(epoch, keyId, access)));
}

LSTATUS ReleaseKeyHandle(HKEY key) {
  if (PredefinedRootIndex(key) >= 0) return ERROR_SUCCESS;
  HANDLE h = TableHandle(key);
  if (handles::Get<KeyHandle>(h) == nullptr) return ERROR_INVALID_HANDLE;
  return handles::Remove(h) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace kpl::reg
