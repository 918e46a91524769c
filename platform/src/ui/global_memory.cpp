// Global memory blocks: byte buffers behind kernel handles.
#include "ui/global_memory.h"

#include <algorithm>
#include <new>

#include "base/handles.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/ui/clipboard.h"

namespace kpl::ui {

// The returned shared_ptr keeps the block alive while the caller works on it, even if another
// thread frees the handle meanwhile.
std::shared_ptr<GlobalBlock> FindGlobalBlock(HGLOBAL memory) { return handles::Get<GlobalBlock>(memory); }

bool FindBlockHolding(const void* address, size_t* remaining) {
  // Blocks are few (clipboard data, in-memory templates): a scan of the handle table is not offered, so the
  // blocks register themselves here.
  std::lock_guard<std::mutex> guard(GlobalBlock::RegistryLock());
  for (const GlobalBlock* block : GlobalBlock::Registry()) {
    const auto* begin = block->bytes.data();
    const auto* at = static_cast<const uint8_t*>(address);
    // The end address is outside, so an empty block never matches. For a 100-byte block, an
    // address 40 bytes in leaves 60 remaining. On a miss, remaining is left untouched.
    if (at >= begin && at < begin + block->bytes.size()) {
      *remaining = static_cast<size_t>(begin + block->bytes.size() - at);
      return true;
    }
  }
  return false;
}

// Like the registry itself, the lock is never destroyed, so blocks released during exit can still
// unregister.
std::mutex& GlobalBlock::RegistryLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::vector<const GlobalBlock*>& GlobalBlock::Registry() {
  static auto* registry = new std::vector<const GlobalBlock*>;
  return *registry;
}

// The buffer is filled before the block registers, so a scan never meets a half-built one.
GlobalBlock::GlobalBlock(size_t size) : bytes(size, 0) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry().push_back(this);
}

// This body runs before the bytes member is destroyed, so a scan holding the registry lock can't
// read a buffer that is already gone.
GlobalBlock::~GlobalBlock() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  std::erase(Registry(), this);
}

HGLOBAL NewGlobalBlock(const void* data, size_t size) {
  std::shared_ptr<GlobalBlock> block;
  try {
    block = std::make_shared<GlobalBlock>(size);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The fresh block is already zeroed, so null data needs no further work.
  if (data != nullptr && size > 0) std::copy_n(static_cast<const uint8_t*>(data), size, block->bytes.data());
  return handles::Insert(block);
}

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  if (kpl::TakeFault("GlobalAlloc")) return nullptr;
  // Every block starts zero-filled (GMEM_ZEROINIT or not).
  return NewGlobalBlock(nullptr, bytes);
}

// Each successful call adds one to the count that GlobalUnlock takes down. The count is
// bookkeeping only: the address is the same for every lock.
extern "C" LPVOID GlobalLock(HGLOBAL memory) {
  auto block = FindGlobalBlock(memory);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(block->lock);
  ++block->locks;
  // An empty block still answers an address that is not null.
  return block->bytes.empty() ? static_cast<void*>(&block->locks) : block->bytes.data();
}

extern "C" BOOL GlobalUnlock(HGLOBAL memory) {
  auto block = FindGlobalBlock(memory);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(block->lock);
  if (block->locks > 0) --block->locks;
  // FALSE means either fully unlocked or a bad handle, and the last error tells them apart. After
  // two locks, the first unlock returns TRUE and the second FALSE with NO_ERROR. Further unlocks
  // stay at zero.
  SetLastError(NO_ERROR);
  return block->locks > 0 ? TRUE : FALSE;
}

// Zero is also the size of an empty block. The last error is set only for a bad handle and is not
// cleared on success.
extern "C" SIZE_T GlobalSize(HGLOBAL memory) {
  auto block = FindGlobalBlock(memory);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->bytes.size();
}

// Success returns null and failure hands the handle back. The lock count is not consulted, and the
// bytes go once the last shared_ptr to the block is released.
extern "C" HGLOBAL GlobalFree(HGLOBAL memory) {
  if (FindGlobalBlock(memory) == nullptr || !kpl::handles::Remove(memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  return nullptr;
}
