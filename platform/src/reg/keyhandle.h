// Registry key handles: predefined roots, and opened keys as entries of the kernel handle table.
#pragma once
#include "base/handles.h"
#include "reg/store.h"

namespace kpl::reg {

// An opened key. It names its key by id, so it stays valid while other handles or processes change the
// tree, and answers ERROR_KEY_DELETED once its key is gone.
class KeyHandle : public KernelObject {
 public:
  KeyHandle(uint64_t epoch, uint64_t keyId, REGSAM access) : epoch(epoch), keyId(keyId), access(access) {}
  const char* Kind() const override { return "registry key"; }

  const uint64_t epoch;  // the store it was opened in (see Txn::epoch)
  const uint64_t keyId;
  const REGSAM access;   // recorded, not enforced
};

// The index in kRoots of a predefined root handle, -1 for any other handle.
int PredefinedRootIndex(HKEY key);

// The key a handle stands for: ERROR_INVALID_HANDLE for a null, unknown, foreign or stale handle,
// ERROR_KEY_DELETED when its key was deleted.
LSTATUS ResolveKey(const Txn& txn, HKEY handle, Key*& key);

HKEY NewKeyHandle(uint64_t epoch, uint64_t keyId, REGSAM access);

// Releases an opened key's handle; a predefined root needs no release. ERROR_INVALID_HANDLE for
// anything else.
LSTATUS ReleaseKeyHandle(HKEY key);

}  // namespace kpl::reg
