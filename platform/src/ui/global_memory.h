// Global memory blocks (GlobalAlloc and friends) for the clipboard and in-memory dialog templates.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/handles.h"

namespace kpl::ui {

class GlobalBlock : public KernelObject {
 public:
  explicit GlobalBlock(size_t size);
  ~GlobalBlock() override;
  const char* Kind() const override { return "global memory"; }

  std::mutex lock;
  std::vector<uint8_t> bytes;  // never resized, so locked addresses stay valid
  int locks = 0;

  static std::mutex& RegistryLock();
  static std::vector<const GlobalBlock*>& Registry();
};

std::shared_ptr<GlobalBlock> FindGlobalBlock(HGLOBAL memory);
// A new block holding a copy of `data` (zeros for null); null when memory runs out.
HGLOBAL NewGlobalBlock(const void* data, size_t size);
// Whether `address` lies in a live block; then the bytes from it to the block's end.
bool FindBlockHolding(const void* address, size_t* remaining);

}  // namespace kpl::ui
